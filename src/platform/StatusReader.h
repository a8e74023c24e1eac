#pragma once

#include <QByteArray>

#include "platform/FileStatus.h"

// Reads the status of one file after another. Lists put the files of a
// folder together, so a reader may keep the last folder open between calls;
// it lives for one pass over a list and is used by one thread.
class IStatusReader {
 public:
  virtual ~IStatusReader() = default;
  virtual bool GetStatus(const QByteArray& path, SFileStatus* status) = 0;
};
