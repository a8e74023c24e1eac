#pragma once

#include <QtGlobal>

// What a file's content says of it, for the facts row and the viewer: read
// once by the page job and kept beside the page, so that a later run over
// the same files reads none of them again.
struct SMediaFacts {
  // The day a picture was taken, from its EXIF or XMP; 0 when unknown.
  int m_nTakenYear = 0;
  int m_nTakenMonth = 0;
  int m_nTakenDay = 0;
  // A picture's size upright, or a video's frame, in pixels; 0 when unknown.
  int m_nWidth = 0;
  int m_nHeight = 0;
  // A sound's or a video's length in milliseconds; -1 when unknown.
  qint64 m_nDurationMs = -1;

  bool HasTaken() const { return m_nTakenYear > 0 && m_nTakenMonth > 0 && m_nTakenDay > 0; }
  bool HasDimensions() const { return m_nWidth > 0 && m_nHeight > 0; }
  bool HasDuration() const { return m_nDurationMs >= 0; }
};
