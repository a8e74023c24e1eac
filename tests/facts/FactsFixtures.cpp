/*
 * Writes EXIF and XMP metadata by hand and splices it into a JPEG. ExifTiff or XmpPacket makes the
 * payload, and WithExif or WithXmp wraps it in a segment and inserts it. Numbers go in big-endian
 * throughout, and dates and values are copied as given, so a test can ask for an impossible day.
 */
#include "FactsFixtures.h"

namespace {

void Put16(QByteArray& bytes, int value) { bytes.append(char(value >> 8)).append(char(value & 0xff)); }
void Put32(QByteArray& bytes, quint32 value) {
  Put16(bytes, int(value >> 16));
  Put16(bytes, int(value & 0xffff));
}
void Entry(QByteArray& bytes, int tag, int type, quint32 count, quint32 value) {
  Put16(bytes, tag);
  Put16(bytes, type);
  Put32(bytes, count);
  Put32(bytes, value);
}

QByteArray Segment(int marker, const QByteArray& payload) {
  QByteArray segment;
  segment.append(char(0xff)).append(char(marker));
  // The length counts its own two bytes but not the marker: a payload of 6 is written as 8.
  Put16(segment, int(payload.size()) + 2);
  return segment + payload;
}

}  // namespace

namespace FactsFixtures {

QByteArray ExifTiff(int orientation, const QByteArray& date) {
  // Big-endian; IFD0 at 8. Its entries: orientation, then the EXIF IFD's
  // place; the EXIF IFD follows IFD0, and the date's text follows that.
  const int ifd0Entries = (orientation ? 1 : 0) + (date.isEmpty() ? 0 : 1);
  // Header, entry count, 12 bytes an entry, then the next IFD's place. With orientation and date
  // this is 8 + 2 + 24 + 4 = 38, and the date's text starts at 38 + 18 = 56.
  const quint32 exifAt = 8 + 2 + 12 * ifd0Entries + 4;
  const quint32 dateAt = exifAt + 2 + 12 + 4;
  QByteArray tiff("MM\0*\0\0\0\x08", 8);
  Put16(tiff, ifd0Entries);
  // A 16-bit value sits in the first half of the 4-byte field, so Entry, which would put it in the
  // second half, cannot write it.
  if (orientation) {
    Put16(tiff, 0x0112);
    Put16(tiff, 3);
    Put32(tiff, 1);
    Put16(tiff, orientation);
    Put16(tiff, 0);
  }
  if (!date.isEmpty()) Entry(tiff, 0x8769, 4, 1, exifAt);
  Put32(tiff, 0);
  if (date.isEmpty()) return tiff;
  Put16(tiff, 1);
  // The count includes the closing NUL: a date of 19 characters counts 20.
  Entry(tiff, 0x9003, 2, quint32(date.size()) + 1, dateAt);
  Put32(tiff, 0);
  return tiff + date + '\0';
}

QByteArray WithExif(QByteArray jpeg, const QByteArray& tiff) {
  jpeg.insert(2, Segment(0xe1, QByteArray("Exif\0\0", 6) + tiff));
  return jpeg;
}

QByteArray WithXmp(QByteArray jpeg, const QByteArray& packet) {
  // The 29 takes in the NUL that ends the XMP signature; without a length the literal would stop
  // short of it.
  jpeg.insert(2, Segment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet));
  return jpeg;
}

QByteArray XmpPacket(const QByteArray& property, const QByteArray& value) {
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' "
         "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
         "<" + property + ">" + value + "</" + property + ">"
         "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

}  // namespace FactsFixtures
