#pragma once

#include "platform/FileSystem.h"
#include "platform/StatusReaderFactory.h"

// Readers that ask a file system's GetStatus for each path, on one thread.
class CFileSystemStatusReaders : public IStatusReaderFactory {
 public:
  explicit CFileSystemStatusReaders(IFileSystem& fileSystem) : m_fileSystem(fileSystem) {}
  bool IsThreadSafe() const override { return false; }
  std::unique_ptr<IStatusReader> OpenStatusReader() override;

 private:
  IFileSystem& m_fileSystem;
};
