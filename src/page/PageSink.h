#pragma once

#include <QtGlobal>

// Takes the page's leading bytes while the page is still being built, so the
// whole text never has to be held at once.
class IPageSink {
 public:
  // What the builder hands over at a time: 1024 chunks of 1024 bytes, as
  // many as one gathered write takes.
  static constexpr qsizetype kTakeSize = 1024 * 1024;

  virtual ~IPageSink() = default;
  // False when the bytes could not be kept; the build then stops, and no
  // page may be put in place.
  virtual bool Take(const char* data, qsizetype length) = 0;
};
