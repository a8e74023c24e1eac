#pragma once

#include "platform/OutputFile.h"

// The page written into standard output as it stands: there is no file to
// replace, so Commit has nothing left to do.
class CStandardOutputFile : public IOutputFile {
 public:
  explicit CStandardOutputFile(int fd) : m_fd(fd) {}

  bool Write(const char* data, qint64 length) override;
  bool Commit() override;
  bool IsRegularFile() const override { return false; }
  QString ErrorText() const override;

 private:
  int m_fd;
  int m_error = 0;
};
