#pragma once

#include <QByteArray>

// Makes a link's bytes safe to put in a page: "%", "#", "?" and control bytes
// become %XX, a first segment holding ":" gets "./" so it is not read as a
// scheme, and the result is escaped for an attribute value.
QByteArray LinkForPage(const QByteArray& link);
// Escapes "&", "<", ">" and '"' for page text and attribute values.
QByteArray EscapeHtml(const QByteArray& text);
