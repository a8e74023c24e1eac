#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

enum class EThumbnail {
  Made,         // a JPEG that fits the box was written into the destination
  InsideBox,    // the picture fits the box as it is; nothing was written
  Undecodable,  // not a picture this program can read; nothing was written
  WriteFailed,  // the JPEG could not be written; the reason says why
};

struct SThumbnail {
  EThumbnail m_result = EThumbnail::Undecodable;
  // The thumbnail's size when made, the picture's own upright size when it
  // is inside the box, 0 otherwise.
  int m_nWidth = 0;
  int m_nHeight = 0;
  QString m_sReason;  // the system's reason, for WriteFailed
};

// Makes thumbnails of pictures. The core calls it from several threads at
// once, so an implementation keeps no state between calls that is not safe
// to share.
class IThumbnailMaker {
 public:
  virtual ~IThumbnailMaker() = default;
  // Reads the picture from the descriptor `source`, turns it upright by its
  // EXIF orientation and, when it is larger than box by box, writes a JPEG
  // that fits the box with the same proportions into `destination`, an empty
  // file open for writing, which the caller closes. A failed write may leave
  // part of a JPEG there. A set `cancel` ends the call soon.
  virtual SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr) = 0;
};
