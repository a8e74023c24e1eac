#pragma once

#include "page/MediaFacts.h"

// Facts as a reader would give them, 0 and -1 for the unknown.
inline SMediaFacts MadeFacts(int year, int month, int day, int width, int height, qint64 durationMs) {
  SMediaFacts facts;
  facts.m_nTakenYear = year;
  facts.m_nTakenMonth = month;
  facts.m_nTakenDay = day;
  facts.m_nWidth = width;
  facts.m_nHeight = height;
  facts.m_nDurationMs = durationMs;
  return facts;
}
