#pragma once

#include "page/ThumbnailMaker.h"

// Thumbnails through Qt's image readers. Given a scaled size, the JPEG
// reader has libjpeg decode at 1/2, 1/4 or 1/8 of the size, so a photo is
// never held at full size; a GIF or BMP is decoded whole and then scaled.
// Each call holds at most those two pictures, and calls share nothing.
//
// It decodes in the calling process, which a hostile picture can exhaust:
// the program runs it only inside the thumbnail workers.
class CQtThumbnailMaker : public IThumbnailMaker {
 public:
  SThumbnail MakeThumbnail(const QByteArray& source, int box, const QByteArray& destination) override;
  // Reads the picture from `source`, from its start, and writes the JPEG
  // into `destination` from its start; closes neither.
  SThumbnail Make(int source, int box, int destination);

  static constexpr int kQuality = 80;
};
