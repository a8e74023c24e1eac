#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "page/FileKind.h"
#include "page/MediaFacts.h"

enum class EFactsRead {
  Read,        // what the file says is in `facts`, which may be nothing
  Unreadable,  // the file could not be parsed; `facts` says nothing
  Stopped,     // a set `cancel` ended the reading first
  // nothing could read it, as when this process is out of descriptors or
  // processes for a worker: the file would be read on a machine with more
  // to spare, so it is no file that cannot be read
  NotRun,
};

// What a reading says besides the facts.
struct SFactsNote {
  QString m_sReason;     // for NotRun, the system's reason
  QByteArray m_message;  // the first line the parser printed of this file, if any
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
  // given. A set `cancel` ends the call soon. `note`, where given, takes
  // what else the reading says.
  virtual EFactsRead ReadFacts(int source, EFileKind kind, SMediaFacts* facts,
                               const std::atomic<bool>* cancel = nullptr, SMediaTags* tags = nullptr,
                               SFactsNote* note = nullptr) = 0;
};
