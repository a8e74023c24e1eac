#pragma once

#include <QImage>
#include <QSize>

struct heif_context;
struct SHeifLibrary;
struct heif_image_handle;

// One HEIF or AVIF picture read through libheif: its primary image, turned
// as its container says, which for these is all the turning there is.
class CHeifPicture {
 public:
  CHeifPicture();
  ~CHeifPicture();
  CHeifPicture(const CHeifPicture&) = delete;
  CHeifPicture& operator=(const CHeifPicture&) = delete;

  // Reads the file open at `fd` from its start and its container, not its
  // pictures. False for what is not a HEIF container or is larger than any
  // photo.
  bool Open(int fd);
  // As declared, upright.
  QSize Size() const { return m_size; }
  // The whole picture, upright; null when it does not decode.
  QImage Decode();
  // The smallest of the container's own thumbnails that still covers the
  // picture fitted into `side` by `side`, else the whole picture.
  QImage DecodeCovering(int side);

  // A container holds far less than this; more is refused unread.
  static constexpr qint64 kLargestFile = qint64(128) << 20;

 private:
  // More than a container lists for a picture; more are not looked at.
  static constexpr int kMostThumbnails = 16;
  static QImage DecodeHandle(heif_image_handle* handle, const QSize& size);

  const SHeifLibrary* m_heif = nullptr;  // null until opened
  QByteArray m_bytes;  // the container reads its data from here, uncopied
  heif_context* m_pContext = nullptr;
  heif_image_handle* m_pHandle = nullptr;
  QSize m_size;
};
