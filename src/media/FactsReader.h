#pragma once

#include <atomic>

#include "page/FileKind.h"
#include "page/MediaFacts.h"

enum class EFactsRead {
  Read,        // what the file says is in `facts`, which may be nothing
  Unreadable,  // the file could not be parsed; `facts` says nothing
  Stopped,     // a set `cancel` ended the reading first
};

// Reads what a picture, a sound or a video says of itself in its headers:
// the day a picture was taken, a picture's or a video's size, a sound's or a
// video's length, and a sound's or a video's tags. The core calls it from
// several threads at once.
class IFactsReader {
 public:
  virtual ~IFactsReader() = default;
  // Reads the file open at `source` as a file of `kind` (a picture, a sound
  // or a video) from its start, all the facts such a file has, without
  // moving the descriptor's offset, and its tags into `tags` when that is
  // given. A set `cancel` ends the call soon.
  virtual EFactsRead ReadFacts(int source, EFileKind kind, SMediaFacts* facts,
                               const std::atomic<bool>* cancel = nullptr, SMediaTags* tags = nullptr) = 0;
};
