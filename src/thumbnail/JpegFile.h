#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file in one go, creating or truncating it. False with the
// system's reason when it cannot be opened, written in full or closed.
bool WriteWholeFile(const QByteArray& path, const char* data, qint64 length, QString* reason);
