#pragma once

#include "media/ThumbnailMaker.h"

// Thumbnails through Qt's image readers, and libheif for HEIF and AVIF. The
// decoder is chosen by the file's first bytes, never by its name, and is
// the only one handed the file. Given a scaled size, the JPEG and WebP
// readers decode at a fraction of the size, so a photo is never held at
// full size; other kinds are decoded whole and then scaled. Each call holds
// at most the decoded picture and its scaled copies, and calls share
// nothing.
//
// It decodes in the calling process, which a hostile picture can exhaust:
// the program runs it only inside the thumbnail workers.
class CQtThumbnailMaker : public IThumbnailMaker {
 public:
  // Reads `source` from its start and writes into `destination` (and `view`)
  // from its start; a decoder runs until it is done, whatever `cancel` says.
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr,
                           int view = -1) override;

  static constexpr int kQuality = 80;
  // The view copy's quality: it stands for the picture itself.
  static constexpr int kViewQuality = 88;
};
