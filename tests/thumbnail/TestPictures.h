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
bool IsNear(QRgb pixel, QRgb expected);
