#pragma once

#include <QByteArray>

// The EXIF orientation browsers turn a PNG by: only an eXIf chunk before
// the picture's data counts, as in both browsers; one after it is ignored.
// A WebP's EXIF is ignored by both, and so is left alone here too.
class CPictureOrientation {
 public:
  // 1 to 8 as EXIF numbers them; 1 (as stored) when there is none or it
  // cannot be read. Reads at most a few chunk headers and one eXIf chunk of
  // the PNG open at `fd`, by position, leaving its offset alone.
  static int OfPng(int fd);
  // The orientation in the TIFF structure EXIF is kept in (its IFD0), or 1.
  static int OfExif(const char* data, qint64 size);
  // Orientations 5 to 8 turn the picture a quarter: its width and height
  // trade places.
  static bool TurnsAQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

  // More chunks than a PNG has before its data; past them it is not looked
  // for.
  static constexpr int kMostChunks = 4096;
  // An eXIf chunk larger than this is not read.
  static constexpr qint64 kMostExifBytes = qint64(1) << 20;
};
