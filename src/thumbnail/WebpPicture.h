#pragma once

#include <QImage>
#include <QSize>

// A still WebP decoded by libwebp, which scales each row as it comes out of
// the decoder, so the whole picture is never held.
namespace WebpPicture {

// The file open at `fd`, read from its start, decoded at `scaled` (its size
// as stored, or smaller). Null for an animation, a file larger than any
// still photo, or what does not decode; the caller then reads it another way
// or not at all.
QImage Decode(int fd, const QSize& scaled);

// Larger still files are left to the other reader.
constexpr qint64 kLargestFile = qint64(128) << 20;

}  // namespace WebpPicture
