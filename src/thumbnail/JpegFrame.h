#pragma once

#include <QtGlobal>

// What a JPEG's frame header declares, read before any decoding.
struct SJpegFrame {
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nComponents = 0;
  // Every scan is read before the first row comes out, so the decoder keeps
  // all of the picture's coefficients at once, whatever size it scales to.
  bool m_bProgressive = false;
  // The bytes of that whole-picture buffer: 64 two-byte coefficients for
  // each 8×8 block of each component, padded to whole MCUs.
  qint64 m_nCoefficientBytes = 0;
};

// Walks the markers of the JPEG open at `fd` from its start, without moving
// its offset, up to the frame header. False when there is none before the
// first scan or within the first few megabytes.
bool ReadJpegFrame(int fd, SJpegFrame* frame);
