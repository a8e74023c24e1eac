#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>

#include "FuzzCheck.h"
#include "media/PictureOrientation.h"

// A PNG's chunks walked from a descriptor, and EXIF's TIFF structure read
// from memory: always an orientation EXIF knows, and the TIFF reader alone
// gives the same answer for the bytes as a PNG's eXIf chunk holding them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const int exif = CPictureOrientation::OfExif(bytes, static_cast<qint64>(size));
  FUZZ_CHECK(exif >= 1 && exif <= 8);

  static const int fd = memfd_create("png", MFD_CLOEXEC);
  if (fd < 0) return 0;
  const auto asFile = [](const QByteArray& file) {
    return ftruncate(fd, 0) == 0 && pwrite(fd, file.constData(), static_cast<size_t>(file.size()), 0) == file.size();
  };
  const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  if (!asFile(signature + QByteArray(bytes, static_cast<qsizetype>(size)))) return 0;
  const int png = CPictureOrientation::OfPng(fd);
  FUZZ_CHECK(png >= 1 && png <= 8);

  if (size <= static_cast<size_t>(CPictureOrientation::kMostExifBytes)) {
    QByteArray chunk(4, '\0');
    const quint32 length = static_cast<quint32>(size);
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<char>(length >> (24 - 8 * i));
    chunk += "eXIf" + QByteArray(bytes, static_cast<qsizetype>(size)) + QByteArray(4, '\0');
    if (!asFile(signature + chunk)) return 0;
    FUZZ_CHECK(CPictureOrientation::OfPng(fd) == exif);
  }
  return 0;
}
