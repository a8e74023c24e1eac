#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

// Identifies a folder on its device, so a scan can tell when a link leads
// into a folder it has already been through.
struct SFolderId {
  quint64 m_device = 0;
  quint64 m_inode = 0;
  bool operator==(const SFolderId& other) const { return m_device == other.m_device && m_inode == other.m_inode; }
};

struct SFolderIdHash {
  size_t operator()(const SFolderId& id) const {
    return std::hash<quint64>()(id.m_inode * 0x9E3779B97F4A7C15ull ^ id.m_device);
  }
};

struct SFolderEntry {
  QByteArray m_name;
  bool m_bFolder = false;  // following links; a broken link is a file
};

struct SFileStatus {
  qint64 m_size = 0;
  qint64 m_ctime = 0;  // birth time where the file system keeps one, else last write
  qint64 m_mtime = 0;
};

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

// One folder held open. A scan reads it and opens its subfolders by name,
// so a folder is reached however long its path has grown.
class IFolder {
 public:
  virtual ~IFolder() = default;
  virtual SFolderId Id() const = 0;
  // Appends the entries in the system's order, "." and ".." left out. False,
  // with the system's reason, when reading stopped; what was read stays.
  virtual bool ReadEntries(std::vector<SFolderEntry>* entries, QString* reason) = 0;
  // A subfolder by its name, following links. Null, with the system's
  // reason, when it cannot be opened and read.
  virtual std::unique_ptr<IFolder> OpenSubfolder(const QByteArray& name, QString* reason) = 0;
};

// Reads the status of one file after another. Lists put the files of a
// folder together, so a reader may keep the last folder open between calls;
// it lives for one pass over a list and is used by one thread.
class IStatusReader {
 public:
  virtual ~IStatusReader() = default;
  virtual bool GetStatus(const QByteArray& path, SFileStatus* status) = 0;
};

// The file system calls of the core, on byte paths.
class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // True when its calls may be made on several threads at once.
  virtual bool IsThreadSafe() const { return false; }
  // stat following links: true for a folder, with its id.
  virtual bool IsFolder(const QByteArray& path, SFolderId* id) = 0;
  // Null, with the system's reason, when the folder cannot be opened and read.
  virtual std::unique_ptr<IFolder> OpenFolder(const QByteArray& path, QString* reason) = 0;
  virtual bool GetStatus(const QByteArray& path, SFileStatus* status) = 0;
  virtual bool MakeFolder(const QByteArray& path) = 0;
  // Null, with the reason, when the file cannot be opened for writing.
  virtual std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) = 0;
};

// The real file system of this machine.
IFileSystem& SystemFileSystem();

// The system's text for an errno value: the reason that goes with a failure.
QString SystemReason(int error);
// Puts the system's reason for `error` in `*reason`, where one is asked for,
// and returns `failed`, so that a failure is one statement:
// `return Fail(reason, errno);`.
template <typename T = bool>
T Fail(QString* reason, int error, T failed = T()) {
  if (reason) *reason = SystemReason(error);
  return failed;
}

// Opens the source of a thumbnail or a player, read-only and close-on-exec,
// only when it is a regular file: a pipe, a device or a socket named like a
// picture is never opened, since opening one may hang or act on a device. A
// link to a regular file is followed, as the user chose it, and a path past
// PATH_MAX is reached in pieces. -1 with the system's reason, and errno,
// otherwise.
int OpenSourceFile(const QByteArray& path, QString* reason);

// Makes the status readers of one pass over a list, one for each thread.
class IStatusReaderFactory {
 public:
  virtual ~IStatusReaderFactory() = default;
  // True when its readers may be used on several threads at once.
  virtual bool IsThreadSafe() const = 0;
  virtual std::unique_ptr<IStatusReader> OpenStatusReader() = 0;
};

// Readers that ask a file system's GetStatus for each path, on one thread.
class CFileSystemStatusReaders : public IStatusReaderFactory {
 public:
  explicit CFileSystemStatusReaders(IFileSystem& fileSystem) : m_fileSystem(fileSystem) {}
  bool IsThreadSafe() const override { return false; }
  std::unique_ptr<IStatusReader> OpenStatusReader() override;

 private:
  IFileSystem& m_fileSystem;
};

// The status readers of this machine's file system, safe on several threads.
IStatusReaderFactory& SystemStatusReaders();
