#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/OutputFile.h"
#include "platform/SystemReason.h"

// Writes a new file in place of the file at a path. The data goes into an
// unnamed file in the target's folder (or, where the file system cannot make
// one, a hidden temporary file), which is named and renamed over the target
// only on Commit. A failed or abandoned write leaves the previous file as it
// was, and so does a signal that ends the process through RemoveUnfinished.
//
// A target that cannot be replaced safely, because its folder may not be
// written or it has other hard links, is rewritten in place when it may be
// written itself. That one case is not atomic: a write ended early leaves
// the file cut off.
class CReplacementFile : public IOutputFile {
 public:
  // Null, with the system's reason, when the path cannot be written.
  static std::unique_ptr<IOutputFile> Open(const QByteArray& path, QString* reason);

  // Removes the hidden temporary file of the write under way, if it has one.
  // Safe to call from a signal handler on any thread.
  static void RemoveUnfinished();

  ~CReplacementFile() override;
  bool Write(const char* data, qint64 length) override;
  bool Commit() override;
  bool IsRegularFile() const override { return m_mode != EMode::Stream; }
  bool IsUnseenUntilCommit() const override { return m_mode == EMode::Unnamed || m_mode == EMode::Named; }
  QString ErrorText() const override;

 private:
  enum class EMode {
    Unnamed,  // no name until Commit
    Named,    // a hidden temporary name until Commit
    InPlace,  // the target itself, truncated
    Stream,   // a device or a pipe, written as it is
  };

  CReplacementFile(int fd, EMode mode, int folderFd, QByteArray temporaryName, QByteArray targetName);
  bool NameUnnamedFile();
  bool CopyIntoNamedFile();
  bool Fail(int error);
  bool TruncateInPlace();

  static constexpr qint64 kWritebackStep = 8 << 20;

  int m_fd;
  EMode m_mode;
  int m_folderFd;              // the target's folder; -1 for InPlace and Stream
  QByteArray m_temporaryName;  // within the folder, once the file has a name
  QByteArray m_targetName;     // within the folder
  qint64 m_written = 0;
  qint64 m_flushed = 0;  // written back, or started
  qint64 m_dropped = 0;  // written back and dropped from the cache
  bool m_bCommitted = false;
  // A file rewritten in place is cut only once its first bytes are ready,
  // so opening it early changes nothing.
  bool m_bTruncatePending = false;
  int m_error = 0;
};
