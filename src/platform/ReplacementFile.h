#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/FileSystem.h"

// Writes a new file in place of the file at a path. The data goes into an
// unnamed file in the target's folder (or, where the file system cannot make
// one, a hidden temporary file), which is named and renamed over the target
// only on Commit. A failed or interrupted write, or a killed process, leaves
// the previous file as it was.
class CReplacementFile : public IOutputFile {
 public:
  // Null, with the system's reason, when the path cannot be written.
  static std::unique_ptr<IOutputFile> Open(const QByteArray& path, QString* reason);

  ~CReplacementFile() override;
  bool Write(const char* data, qint64 length) override;
  bool Commit() override;
  QString ErrorText() const override;

 private:
  enum class ETemporary { Unnamed, Named, None };

  CReplacementFile(int fd, ETemporary temporary, QByteArray temporaryPath, QByteArray folder, QByteArray target);
  bool NameUnnamedFile();
  bool Fail(int error);

  static constexpr qint64 kWritebackStep = 8 << 20;

  int m_fd;
  ETemporary m_temporary;
  QByteArray m_temporaryPath;  // once the file has a name
  QByteArray m_folder;
  QByteArray m_target;
  qint64 m_written = 0;
  qint64 m_flushed = 0;
  bool m_bCommitted = false;
  int m_error = 0;
};
