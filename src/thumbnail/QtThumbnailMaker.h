#pragma once

#include "page/ThumbnailMaker.h"

// Thumbnails through Qt's image readers. Given a scaled size, the JPEG
// reader has libjpeg decode at 1/2, 1/4 or 1/8 of the size, so a photo is
// never held at full size; a GIF or BMP is decoded whole and then scaled.
// Each call holds at most those two pictures, and calls share nothing.
class CQtThumbnailMaker : public IThumbnailMaker {
 public:
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr) override;

  static constexpr int kQuality = 80;
};
