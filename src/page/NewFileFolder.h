#pragma once

#include <QByteArray>
#include <QString>

// A file in the making in a folder the program writes into.
struct SNewFile {
  int m_fd = -1;
  QByteArray m_temporary;  // its hidden name in the folder until published
};

// A folder that takes new files whole: each is written under a hidden name
// of its own and given its name only once it is complete, so a name never
// stands for half a file. Safe to use from several threads at once.
class INewFileFolder {
 public:
  virtual ~INewFileFolder() = default;
  // A new, empty file, open for reading and writing, that is to become
  // `name`. It is made under a hidden name no one can guess, never through
  // a link. False with the system's reason.
  virtual bool Create(const QByteArray& name, SNewFile* file, QString* reason) = 0;
  // Puts the file's data on the disk, gives it `name` (which may differ from
  // the one it was created for) and closes it. On failure the file is
  // discarded; false with the system's reason.
  virtual bool Publish(SNewFile* file, const QByteArray& name, QString* reason) = 0;
  // Closes the file and removes it.
  virtual void Discard(SNewFile* file) = 0;
};

// One new file of a folder, discarded when it goes unless it was published.
class CNewFile {
 public:
  CNewFile(INewFileFolder& folder, const QByteArray& name) : m_folder(folder) {
    m_bOpen = folder.Create(name, &m_file, &m_reason);
  }
  ~CNewFile() {
    if (m_bOpen) m_folder.Discard(&m_file);
  }
  CNewFile(const CNewFile&) = delete;
  CNewFile& operator=(const CNewFile&) = delete;

  bool IsOpen() const { return m_bOpen; }
  int Fd() const { return m_bOpen ? m_file.m_fd : -1; }
  // Why Create or the last Publish failed.
  const QString& Reason() const { return m_reason; }
  bool Publish(const QByteArray& name, QString* reason = nullptr) {
    if (!m_bOpen) {
      if (reason) *reason = m_reason;
      return false;
    }
    m_bOpen = false;
    const bool bPublished = m_folder.Publish(&m_file, name, &m_reason);
    if (!bPublished && reason) *reason = m_reason;
    return bPublished;
  }

 private:
  INewFileFolder& m_folder;
  SNewFile m_file;
  QString m_reason;
  bool m_bOpen = false;
};
