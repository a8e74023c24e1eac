#pragma once

#include <QByteArray>

// Pictures whose metadata the tests write byte by byte, so a row says just
// what it holds, the crafted ones included.
namespace FactsFixtures {

// A TIFF structure for an APP1 block: IFD0 with the orientation (0 for
// none) and, when `date` is given, an EXIF IFD with DateTimeOriginal.
QByteArray ExifTiff(int orientation, const QByteArray& date);
// `jpeg` with an APP1 block of EXIF or of XMP inserted after its SOI.
QByteArray WithExif(QByteArray jpeg, const QByteArray& tiff);
QByteArray WithXmp(QByteArray jpeg, const QByteArray& packet);
// An XMP packet with one property of the exif, photoshop or xmp namespace.
QByteArray XmpPacket(const QByteArray& property, const QByteArray& value);

}  // namespace FactsFixtures
