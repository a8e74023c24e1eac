#pragma once

#include <QByteArray>
#include <QtGlobal>

// Whole reads and writes on a descriptor: a signal or a short transfer only
// means going on. Each returns false with errno set on a failure; a write
// that takes nothing at all is ENOSPC, as a full disk's is.

// `length` bytes of `data`, from the descriptor's position.
bool WriteAll(int fd, const char* data, qint64 length);
inline bool WriteAll(int fd, const QByteArray& data) { return WriteAll(fd, data.constData(), data.size()); }
// The same from `offset` on, whatever the descriptor's position.
bool WriteAllAt(int fd, const char* data, qint64 length, qint64 offset);
// Everything up to the end, appended to `data`: EFBIG once it would hold
// more than `limit` bytes.
bool ReadAll(int fd, qint64 limit, QByteArray* data);
// The whole of a regular file, from its start whatever the position: false
// for an empty file or one larger than `limit`.
bool ReadWholeFile(int fd, qint64 limit, QByteArray* data);
// At most `most` bytes from `offset` on; fewer at the end or on a failure.
QByteArray ReadUpTo(int fd, qint64 most, qint64 offset = 0);
