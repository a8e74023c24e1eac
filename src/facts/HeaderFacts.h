#pragma once

#include "page/FileKind.h"
#include "page/MediaFacts.h"

// Reads a file's facts from its headers, in the worker: a picture's EXIF
// and XMP and its declared size, a sound's or a video's container header
// and tags.
// Nothing is decoded. The file may be hostile: the parsers' own checks are
// all there is, so only a bounded worker calls this.
class CHeaderFacts {
 public:
  // Once, before any file: the parsers' global state.
  static void Begin();
  // False when the file cannot be parsed as a file of `kind`. A sound's or
  // a video's tags into `tags`, when that is given.
  static bool Read(int fd, EFileKind kind, SMediaFacts* facts, SMediaTags* tags = nullptr);

  // The day of a date as EXIF ("2024:01:31 10:00:00") or XMP ("2024-01-31",
  // with a time or not) writes it; false for anything but a plausible day.
  static bool ParseDay(const char* text, int* year, int* month, int* day);
};
