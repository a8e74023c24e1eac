#pragma once

#include <QString>
#include <QtGlobal>

// A file being written in place of the file at a path. Nothing at the path
// changes until Commit succeeds; dropping the object uncommitted removes the
// temporary file.
class IOutputFile {
 public:
  virtual ~IOutputFile() = default;
  // One write call of exactly `length` bytes; a short write is a failure.
  virtual bool Write(const char* data, qint64 length) = 0;
  virtual bool Commit() = 0;
  // False for a device or a pipe, written into as it is: such a page has no
  // place of its own to name or open.
  virtual bool IsRegularFile() const = 0;
  // True when nothing written shows at the path before Commit, so a page
  // may go into the file while it is still being built.
  virtual bool IsUnseenUntilCommit() const { return false; }
  // The system's reason for the last failure.
  virtual QString ErrorText() const = 0;
};
