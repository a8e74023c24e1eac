#pragma once

#include <memory>

#include "platform/StatusReader.h"

// Makes the status readers of one pass over a list, one for each thread.
class IStatusReaderFactory {
 public:
  virtual ~IStatusReaderFactory() = default;
  // True when its readers may be used on several threads at once.
  virtual bool IsThreadSafe() const = 0;
  virtual std::unique_ptr<IStatusReader> OpenStatusReader() = 0;
};

// The status readers of this machine's file system, safe on several threads.
IStatusReaderFactory& SystemStatusReaders();
