#pragma once

#include "media/ThumbnailMaker.h"

// Thumbnails through Qt's image readers. Given a scaled size, the JPEG
// reader has libjpeg decode at 1/2, 1/4 or 1/8 of the size, so a photo is
// never held at full size; a GIF or BMP is decoded whole and then scaled.
// Each call holds at most those two pictures, and calls share nothing.
//
// It decodes in the calling process, which a hostile picture can exhaust:
// the program runs it only inside the thumbnail workers.
class CQtThumbnailMaker : public IThumbnailMaker {
 public:
  // Reads `source` from its start and writes into `destination` from its
  // start; a decoder runs until it is done, whatever `cancel` says.
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr) override;

  static constexpr int kQuality = 80;
};
