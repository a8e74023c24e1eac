#pragma once

#include <QByteArray>
#include <QImage>

// Pictures made by the tests, in the forms the page shows inline.

// The left half red, the right half blue, so a turn shows where they went.
QImage Halves(int width, int height);
QImage Noise(int width, int height);
QByteArray Encode(const QImage& image, const char* format);
// Qt reads GIF but cannot write it.
QByteArray Gif(const QImage& picture);
// A JPEG whose EXIF block gives the orientation.
QByteArray WithOrientation(QByteArray jpeg, int orientation);
// A PNG with an eXIf chunk that gives the orientation, before its picture
// data or after it.
QByteArray WithPngOrientation(QByteArray png, int orientation, bool bBeforeData);
// A WebP of `width` by `height` made extended, with an EXIF chunk that gives
// the orientation.
QByteArray WithWebpOrientation(const QByteArray& webp, int width, int height, int orientation);
bool IsNear(QRgb pixel, QRgb expected);
// HEIC (HEVC) or AVIF (AV1), made with libheif's encoders.
// With `exifTiff`, a TIFF structure of EXIF, as the picture's EXIF item;
// with `thumbnailSide`, `thumbnail` fitted into that side as its own thumbnail.
QByteArray Heif(const QImage& picture, bool bAvif, const QByteArray& exifTiff = {}, const QImage& thumbnail = {},
                int thumbnailSide = 0);
// Writes `value` over the first box of `type` found in a HEIF container,
// `offset` bytes into its contents, as a crafted file would.
QByteArray WithBoxWord(QByteArray heif, const char* type, int offset, quint32 value);
// A TIFF whose first directory claims these dimensions.
QByteArray TiffClaiming(QByteArray tiff, quint32 width, quint32 height);
