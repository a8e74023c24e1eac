#include <dirent.h>
#include <locale.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/FileSystemStatusReaders.h"
#include "platform/LongPath.h"
#include "platform/ReplacementFile.h"
#include "platform/SourceFile.h"
#include "platform/SystemReason.h"
#include "platform/TrustedPath.h"

namespace {

bool ReadStatus(int folder, const char* path, SFileStatus* status) {
  struct statx result;
  if (statx(folder, path, 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &result) != 0) return false;
  status->m_size = static_cast<qint64>(result.stx_size);
  status->m_mtime = result.stx_mtime.tv_sec;
  status->m_ctime = (result.stx_mask & STATX_BTIME) ? result.stx_btime.tv_sec : result.stx_mtime.tv_sec;
  return true;
}

class CPosixFolder : public IFolder {
 public:
  static std::unique_ptr<IFolder> Open(int base, const QByteArray& path, qsizetype from, QString* reason) {
    const int fd = CLongPath::OpenAt(base, path, from, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
      if (reason) *reason = SystemReason(errno);
      if (fd >= 0) close(fd);
      return nullptr;
    }
    return std::unique_ptr<IFolder>(
        new CPosixFolder(fd, {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)}));
  }

  ~CPosixFolder() override { close(m_fd); }

  SFolderId Id() const override { return m_id; }

  bool ReadEntries(std::vector<SFolderEntry>* entries, QString* reason) override {
    // The stream gets a descriptor of its own, so this one stays for opening
    // the subfolders by name.
    const int streamFd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    DIR* folder = streamFd >= 0 ? fdopendir(streamFd) : nullptr;
    if (!folder) {
      if (reason) *reason = SystemReason(errno);
      if (streamFd >= 0) close(streamFd);
      return false;
    }
    rewinddir(folder);
    int error = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(folder);
      if (!entry) {
        error = errno;
        break;
      }
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      SFolderEntry item;
      item.m_name = QByteArray(name);
      if (entry->d_type == DT_DIR) {
        item.m_bFolder = true;
      } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat status;
        item.m_bFolder = fstatat(m_fd, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
      }
      entries->push_back(std::move(item));
    }
    closedir(folder);
    if (error != 0 && reason) *reason = SystemReason(error);
    return error == 0;
  }

  std::unique_ptr<IFolder> OpenSubfolder(const QByteArray& name, QString* reason) override {
    return Open(m_fd, name, 0, reason);
  }

 private:
  CPosixFolder(int fd, const SFolderId& id) : m_fd(fd), m_id(id) {}

  int m_fd;
  SFolderId m_id;
};

// Looks each name up from its folder, held open while the names of one
// folder follow each other, instead of walking the whole path every time.
// The folders above it are held too, for the last few levels, so a list that
// goes down and back up a deep tree costs a step per level, not a walk of
// the whole path.
class CFolderStatusReader : public IStatusReader {
 public:
  ~CFolderStatusReader() override {
    for (const SHeld& held : m_held) close(held.m_fd);
  }

  bool GetStatus(const QByteArray& path, SFileStatus* status) override {
    const void* found = memrchr(path.constData(), '/', static_cast<size_t>(path.size()));
    const qsizetype slash = found ? static_cast<const char*>(found) - path.constData() : -1;
    if (slash <= 0 || slash + 1 == path.size()) return ReadStatus(AT_FDCWD, path.constData(), status);
    // A folder that cannot be opened is looked up the long way, for the
    // same answer the whole path gives.
    const int folder = HoldFolder(path, slash);
    if (folder < 0) return ReadStatus(AT_FDCWD, path.constData(), status);
    return ReadStatus(folder, path.constData() + slash + 1, status);
  }

 private:
  static constexpr int kHeldLevels = 32;

  struct SHeld {
    qsizetype m_length;  // of the folder's path, a prefix of m_folder
    int m_fd;
  };

  // The folder of `path` up to `length`, held open; -1 when it cannot be opened.
  int HoldFolder(const QByteArray& path, qsizetype length) {
    // Keep the held folders that the new one lies in.
    qsizetype common = 0;
    const qsizetype most = std::min(length, m_folder.size());
    while (common < most && path.at(common) == m_folder.at(common)) ++common;
    while (!m_held.empty()) {
      const qsizetype held = m_held.back().m_length;
      if (held <= common && (held == length || path.at(held) == '/')) break;
      close(m_held.back().m_fd);
      m_held.pop_back();
    }
    if (!m_held.empty() && m_held.back().m_length == length) {
      m_folder.truncate(length);
      return m_held.back().m_fd;
    }
    const int base = m_held.empty() ? AT_FDCWD : m_held.back().m_fd;
    qsizetype from = m_held.empty() ? 0 : m_held.back().m_length + 1;
    m_folder = path.left(length);

    // The levels above the last few are opened in one walk, the last few one
    // by one, each kept for the way back up.
    std::vector<qsizetype> ends;
    for (qsizetype end = length; end > from && static_cast<int>(ends.size()) < kHeldLevels;) {
      ends.push_back(end);
      end = m_folder.lastIndexOf('/', end - 1);
      if (end <= from) break;
    }
    qsizetype reached = from;
    int folder = base;
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
      const QByteArray upTo = m_folder.left(*end);
      const int next = CLongPath::OpenAt(folder, upTo, reached, O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return Forget();
      m_held.push_back({*end, next});
      folder = next;
      reached = *end + 1;
    }
    while (static_cast<int>(m_held.size()) > 2 * kHeldLevels) {
      close(m_held.front().m_fd);
      m_held.erase(m_held.begin());
    }
    return m_held.empty() || m_held.back().m_length != length ? Forget() : m_held.back().m_fd;
  }

  int Forget() {
    for (const SHeld& held : m_held) close(held.m_fd);
    m_held.clear();
    m_folder.clear();
    return -1;
  }

  QByteArray m_folder;
  std::vector<SHeld> m_held;
};

class CPosixFileSystem : public IFileSystem {
 public:
  bool IsThreadSafe() const override { return true; }
  bool IsFolder(const QByteArray& path, SFolderId* id) override {
    struct stat status;
    if (stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (id) *id = {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
    return true;
  }

  std::unique_ptr<IFolder> OpenFolder(const QByteArray& path, QString* reason) override {
    return CPosixFolder::Open(AT_FDCWD, path, 0, reason);
  }

  bool GetStatus(const QByteArray& path, SFileStatus* status) override {
    if (path.size() < PATH_MAX) return ReadStatus(AT_FDCWD, path.constData(), status);
    return CFolderStatusReader().GetStatus(path, status);
  }

  // Only through links this user or root owns, as the page itself.
  bool MakeFolder(const QByteArray& path, QString* reason) override {
    const int fd = CTrustedPath::OpenFolder(path, true, reason);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }

  std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) override {
    return CReplacementFile::Open(path, reason);
  }
};

class CPosixStatusReaders : public IStatusReaderFactory {
 public:
  bool IsThreadSafe() const override { return true; }
  std::unique_ptr<IStatusReader> OpenStatusReader() override { return std::make_unique<CFolderStatusReader>(); }
};

}  // namespace

namespace {

class CForwardingStatusReader : public IStatusReader {
 public:
  explicit CForwardingStatusReader(IFileSystem& fileSystem) : m_fileSystem(fileSystem) {}
  bool GetStatus(const QByteArray& path, SFileStatus* status) override { return m_fileSystem.GetStatus(path, status); }

 private:
  IFileSystem& m_fileSystem;
};

}  // namespace

std::unique_ptr<IStatusReader> CFileSystemStatusReaders::OpenStatusReader() {
  return std::make_unique<CForwardingStatusReader>(m_fileSystem);
}

QString SystemReason(int error) {
  // The user's locale, whatever the program set for itself: glibc's own
  // translations then give the reason in the user's language. strerror_l
  // also needs no lock, and the workers of a page job ask too.
  static const locale_t userLocale = [] {
    const locale_t fromEnvironment = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    return fromEnvironment ? fromEnvironment : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  if (!userLocale) return QString::fromLocal8Bit(strerror(error));
  return QString::fromLocal8Bit(strerror_l(error, userLocale));
}

int OpenSourceFile(const QByteArray& path, QString* reason) {
  // errno stays the failure's, so a caller can tell a file at fault from a
  // process out of descriptors.
  const auto fail = [reason](int error) {
    Fail(reason, error, -1);
    errno = error;
    return -1;
  };
  const CLongPathParent parent(path);
  if (!parent.IsOpen()) return fail(errno);
  struct stat status;
  if (fstatat(parent.Fd(), parent.Name(), &status, 0) != 0) return fail(errno);
  if (!S_ISREG(status.st_mode)) return fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  // What the name leads to may change between the two looks: the open
  // itself must neither wait for a writer nor take a terminal.
  const int fd = openat(parent.Fd(), parent.Name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  int error = 0;
  if (fstat(fd, &status) != 0) {
    error = errno;
  } else if (!S_ISREG(status.st_mode)) {
    error = EINVAL;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0) return fd;
  close(fd);
  return fail(error);
}

IFileSystem& SystemFileSystem() {
  static CPosixFileSystem fileSystem;
  return fileSystem;
}

IStatusReaderFactory& SystemStatusReaders() {
  static CPosixStatusReaders readers;
  return readers;
}
