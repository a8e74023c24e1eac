/*
 * Finds a PNG's orientation by walking its chunks from the signature up to the first eXIf one,
 * whose bytes OfExif then searches as a TIFF structure. A short read, a bad offset or an odd value
 * gives 1, so callers need no error path.
 */
#include "media/PictureOrientation.h"

#include <cstdint>
#include <cstring>

#include "platform/DescriptorIo.h"

namespace {

uint32_t Big32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

int CPictureOrientation::OfExif(const char* data, qint64 size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (size < 8) return 1;
  bool bLittle;
  if (std::memcmp(bytes, "II*\0", 4) == 0) {
    bLittle = true;
  } else if (std::memcmp(bytes, "MM\0*", 4) == 0) {
    bLittle = false;
  } else {
    return 1;
  }
  const auto u16 = [&](qint64 at) -> uint32_t {
    return bLittle ? uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) : (uint32_t(bytes[at]) << 8) | bytes[at + 1];
  };
  const auto u32 = [&](qint64 at) -> uint32_t {
    return bLittle ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  // The size is at least 8 here, and this bound keeps the two-byte count inside the data.
  const qint64 ifd = u32(4);
  if (ifd < 8 || ifd > size - 2) return 1;
  const qint64 count = u16(ifd);
  for (qint64 i = 0; i < count; ++i) {
    // With ifd at 8, entry 1 starts at 8 + 2 + 12 = 22; a count larger than the data holds ends at
    // the next check.
    const qint64 entry = ifd + 2 + 12 * i;
    if (entry > size - 12) return 1;
    if (u16(entry) != 0x0112) continue;
    // A SHORT, one of it, held in the entry itself.
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so u32
    // would misread big-endian data.
    const uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int CPictureOrientation::OfPng(int fd) {
  if (ReadUpTo(fd, 8) != QByteArrayView("\x89PNG\r\n\x1a\n", 8)) return 1;
  qint64 at = 8;
  for (int chunk = 0; chunk < kMostChunks; ++chunk) {
    const QByteArray read = ReadUpTo(fd, 8, at);
    if (read.size() != 8) return 1;
    const auto* header = reinterpret_cast<const unsigned char*>(read.constData());
    const qint64 length = Big32(header);
    if (length > 0x7fffffff) return 1;
    if (std::memcmp(header + 4, "IDAT", 4) == 0 || std::memcmp(header + 4, "IEND", 4) == 0) return 1;
    if (std::memcmp(header + 4, "eXIf", 4) == 0) {
      if (length > kMostExifBytes) return 1;
      const QByteArray exif = ReadUpTo(fd, length, at + 8);
      return exif.size() == length ? OfExif(exif.constData(), length) : 1;
    }
    // An IHDR of 13 bytes at 8 puts the next chunk at 33.
    at += 12 + length;  // the header, the data and its CRC
  }
  return 1;
}
