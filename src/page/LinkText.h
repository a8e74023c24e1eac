#pragma once

#include <QByteArray>

class CPageEncoder;

// Appends a link's bytes as they must stand in a page attribute: "%", "#",
// "?", "\", control bytes and a space at either end become %XX, a first
// segment holding ":" gets "./" so it is not read as a scheme, "&", "<", ">" and '"' become entities, and the
// rest is converted into the page's code page, what it cannot hold as %XX of
// the UTF-8 bytes.
void AppendLinkForPage(const char* link, qsizetype length, CPageEncoder& encoder, QByteArray* page);
// The rest of a link after a part that ends with "/", which went through
// AppendLinkForPage on its own: the two give what the whole link would. A
// folder's part is so made once for all of its files.
void AppendLinkTailForPage(const char* tail, qsizetype length, CPageEncoder& encoder, QByteArray* page);
// The same link for a script's string, which a browser takes as it stands:
// percent-encoded as above, but with no entities.
void AppendLinkForScript(const char* link, qsizetype length, CPageEncoder& encoder, QByteArray* out);
// Appends a name as page text: escaped as above and converted.
void AppendTextForPage(const char* text, qsizetype length, CPageEncoder& encoder, QByteArray* page);
