#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

enum class EThumbnail {
  Made,         // a JPEG that fits the box was written into the destination
  InsideBox,    // the picture fits the box as it is; nothing was written
  Undecodable,  // not a picture this program can read; nothing was written
  WriteFailed,  // the JPEG could not be written; the reason says why
  // nothing could decode it, as when this process is out of descriptors or
  // processes for a worker: the reason is the system's, and the picture
  // would be made on a machine with more to spare
  NotRun,
};

struct SThumbnail {
  EThumbnail m_result = EThumbnail::Undecodable;
  // The thumbnail's size when made, the picture's own upright size when it
  // is inside the box, 0 otherwise.
  int m_nWidth = 0;
  int m_nHeight = 0;
  QString m_sReason;  // the system's reason, for WriteFailed and NotRun
  // The view copy's size when one was written, 0 otherwise.
  int m_nViewWidth = 0;
  int m_nViewHeight = 0;
  // The first line the decoder printed of this picture, if any.
  QByteArray m_message;
};

// The longest side of a picture's view copy, which stands for a picture
// browsers cannot show: large enough for a screen, far smaller than a photo.
constexpr int kViewSide = 2048;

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
  //
  // A picture of a kind browsers cannot show (HEIF, TIFF) is written into
  // `destination` even when it fits the box, and, when `view` is an open
  // file, also as a JPEG whose longer side is at most kViewSide into `view`.
  virtual SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr,
                                   int view = -1) = 0;
};
