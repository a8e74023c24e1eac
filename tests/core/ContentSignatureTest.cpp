/*
 * Builds the opening bytes of media files in memory and checks which kind CContentSignature::Of
 * reports for them. Small helpers assemble the heads that need a length or a repeat, and the table
 * holds the others as literals. Each row hands Of a head with a file extension, which may be
 * empty.
 */
#include "media/ContentSignature.h"

#include <gtest/gtest.h>

namespace {

// The explicit size keeps zero bytes inside a head; an array built from the bare pointer would end
// at the first one.
QByteArray Bytes(const char* text, qsizetype size) { return QByteArray(text, size); }

QByteArray Ftyp(const char* major, const char* compatible = "") {
  QByteArray box = Bytes("\0\0\0\0ftyp", 8) + major + Bytes("\0\0\0\0", 4) + compatible;
  // Set before mdat is appended, so the size covers the ftyp box alone: 16 bytes plus the
  // compatible brands, 24 for "mif1heic". Only the lowest size byte is written, so the box must
  // stay under 256 bytes.
  box[3] = char(box.size());
  return box + Bytes("\0\0\0\x08mdat", 8);
}

QByteArray Transport(int packets, int prefix) {
  QByteArray stream;
  // A packet is 188 bytes from its sync byte 0x47. Three packets put the sync bytes at 0, 188 and
  // 376, or with a prefix of 4 at 4, 196 and 388.
  for (int i = 0; i < packets; ++i) stream += QByteArray(prefix, '\0') + '\x47' + QByteArray(187, '\x10');
  return stream;
}

QByteArray Ogg(const QByteArray& packet) {
  // The packet starts at byte 28, after a segment count of one and its length. A single length
  // byte can end only a packet shorter than 255 bytes.
  QByteArray page = Bytes("OggS\0\x02", 6) + QByteArray(20, '\0') + '\x01' + char(packet.size());
  return page + packet;
}

TEST(ContentSignatureTest, EachKindByItsFirstBytes) {
  const struct {
    const char* m_name;
    QByteArray m_head;
    // Settles what the bytes leave open: the same head is Video as "webm" and Sound as "mka". It
    // is not enough alone, as the text starting with G (0x47) stays None under "ts".
    const char* m_extension;
    EContent m_content;
  } rows[] = {
      {"jpeg", Bytes("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "", EContent::Jpeg},
      {"png", Bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "", EContent::Png},
      {"gif", "GIF89a\x10\0\x10\0", "", EContent::Gif},
      {"bmp", Bytes("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "", EContent::Bmp},
      {"two letters BM and a text", "BM is a band I like very much", "", EContent::None},
      {"webp", Bytes("RIFF\0\0\0\0WEBPVP8 ", 16), "", EContent::WebP},
      {"tiff, Intel order", Bytes("II*\0\x08\0\0\0", 8), "", EContent::Tiff},
      {"tiff, Motorola order", Bytes("MM\0*\0\0\0\x08", 8), "", EContent::Tiff},
      {"heic", Ftyp("heic", "mif1heic"), "", EContent::Heif},
      {"heif of the general brand", Ftyp("mif1", "mif1miaf"), "", EContent::Heif},
      {"avif", Ftyp("avif", "avifmif1"), "", EContent::Avif},
      {"avif under the general brand", Ftyp("mif1", "mif1avif"), "", EContent::Avif},
      {"mp4", Ftyp("isom", "isomavc1"), "mp4", EContent::Video},
      {"m4a by its brand", Ftyp("M4A ", "M4A isom"), "", EContent::Sound},
      {"mp4 of sound alone, by its name", Ftyp("isom"), "m4a", EContent::Sound},
      {"3gp", Ftyp("3gp4"), "3gp", EContent::Video},
      {"old QuickTime", Bytes("\0\0\0\x10moov", 8), "", EContent::Video},
      {"webm", Bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), "webm", EContent::Video},
      {"mka", Bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), "mka", EContent::Sound},
      {"wma", Bytes("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", 10), "wma", EContent::Sound},
      {"wmv", Bytes("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", 10), "wmv", EContent::Video},
      {"ogg of opus", Ogg("OpusHead\x01\x02"), "", EContent::Sound},
      {"ogg of theora", Ogg("\x80theora\x03\x02"), "", EContent::Video},
      {"flac", "fLaC\0\0\0\x22", "", EContent::Sound},
      {"mp3 with its tag", "ID3\x04\0\0\0\0\0\0", "", EContent::Sound},
      {"mp3 without", Bytes("\xFF\xFB\x90\x64\0\0", 6), "", EContent::Sound},
      {"aac in ADTS", Bytes("\xFF\xF1\x50\x80\x02\x1F", 6), "", EContent::Sound},
      {"wav", Bytes("RIFF\0\0\0\0WAVEfmt ", 16), "", EContent::Sound},
      {"avi", Bytes("RIFF\0\0\0\0AVI LIST", 16), "", EContent::Video},
      {"midi", Bytes("MThd\0\0\0\x06", 8), "", EContent::Sound},
      {"aiff", Bytes("FORM\0\0\0\0AIFFCOMM", 16), "", EContent::Sound},
      {"mpeg program stream", Bytes("\0\0\x01\xBA\x44\0", 6), "", EContent::Video},
      {"mpeg transport stream", Transport(3, 0), "ts", EContent::Video},
      {"m2ts", Transport(3, 4), "m2ts", EContent::Video},
      {"one sync byte is no stream", "G is for grapes", "ts", EContent::None},
      {"a text", "Dear reader,\n", "txt", EContent::None},
      {"a PDF", "%PDF-1.7\n", "pdf", EContent::None},
      {"a zip", Bytes("PK\x03\x04\x14\0", 6), "docx", EContent::None},
      {"too short", "\xFF\xD8", "jpg", EContent::None},
      {"empty", "", "jpg", EContent::None},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(CContentSignature::Of(row.m_head, row.m_extension), row.m_content);
  }
}

}  // namespace
