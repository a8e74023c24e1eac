#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace {

QString ReasonFor(int error) { return QString::fromLocal8Bit(strerror(error)); }

// Writes to a temporary file beside the target and renames it into place on
// Commit, so a failed or interrupted write never touches the previous page.
class CReplacementFile : public IOutputFile {
 public:
  CReplacementFile(int fd, QByteArray temporaryPath, QByteArray targetPath)
      : m_fd(fd), m_temporaryPath(std::move(temporaryPath)), m_targetPath(std::move(targetPath)) {}

  ~CReplacementFile() override {
    if (m_fd >= 0) close(m_fd);
    if (!m_bCommitted && !m_temporaryPath.isEmpty()) unlink(m_temporaryPath.constData());
  }

  bool Write(const char* data, qint64 length) override {
    const ssize_t written = write(m_fd, data, static_cast<size_t>(length));
    if (written == length) {
      m_written += length;
      // Start writing back as the page grows, so the sync before the rename
      // does not wait for all of it at once.
      if (m_written - m_flushed >= kWritebackStep) {
        sync_file_range(m_fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
        m_flushed = m_written;
      }
      return true;
    }
    // The file layer counts a short write as a failure; say why when it can.
    m_error = written < 0 ? errno : ENOSPC;
    return false;
  }

  bool Commit() override {
    if (fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (close(fd) != 0) return Fail(errno);
    if (m_temporaryPath.isEmpty()) {
      m_bCommitted = true;
      return true;
    }
    if (rename(m_temporaryPath.constData(), m_targetPath.constData()) != 0) return Fail(errno);
    m_bCommitted = true;
    return true;
  }

  QString ErrorText() const override { return ReasonFor(m_error); }

 private:
  bool Fail(int error) {
    m_error = error;
    return false;
  }

  static constexpr qint64 kWritebackStep = 8 << 20;

  int m_fd;
  qint64 m_written = 0;
  qint64 m_flushed = 0;
  QByteArray m_temporaryPath;  // empty when writing straight into a device or pipe
  QByteArray m_targetPath;
  bool m_bCommitted = false;
  int m_error = 0;
};

bool ReadStatus(int folder, const char* path, SFileStatus* status) {
  struct statx result;
  if (statx(folder, path, 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &result) != 0) return false;
  status->m_size = static_cast<qint64>(result.stx_size);
  status->m_mtime = result.stx_mtime.tv_sec;
  status->m_ctime = (result.stx_mask & STATX_BTIME) ? result.stx_btime.tv_sec : result.stx_mtime.tv_sec;
  return true;
}

// Looks each name up from its folder, held open while the names of one
// folder follow each other, instead of walking the whole path every time.
class CFolderStatusReader : public IStatusReader {
 public:
  ~CFolderStatusReader() override {
    if (m_folderFd >= 0) close(m_folderFd);
  }

  bool GetStatus(const QByteArray& path, SFileStatus* status) override {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || slash + 1 == path.size()) return ReadStatus(AT_FDCWD, path.constData(), status);
    if (m_folderFd < 0 || m_folder.size() != slash || memcmp(m_folder.constData(), path.constData(), slash) != 0) {
      if (m_folderFd >= 0) close(m_folderFd);
      m_folder = path.left(slash);
      m_folderFd = open(m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A folder that cannot be opened is looked up the long way, for the
    // same answer the whole path gives.
    if (m_folderFd < 0) return ReadStatus(AT_FDCWD, path.constData(), status);
    return ReadStatus(m_folderFd, path.constData() + slash + 1, status);
  }

 private:
  QByteArray m_folder;
  int m_folderFd = -1;
};

class CPosixFileSystem : public IFileSystem {
 public:
  bool IsFolder(const QByteArray& path, SFolderId* id) override {
    struct stat status;
    if (stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (id) *id = {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
    return true;
  }

  bool ListFolder(const QByteArray& path, std::vector<SFolderEntry>* entries) override {
    DIR* folder = opendir(path.constData());
    if (!folder) return false;
    // The whole folder is read before the caller descends, so a deep tree
    // holds one open folder at a time.
    while (const dirent* entry = readdir(folder)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      SFolderEntry item;
      item.m_name = QByteArray(name);
      if (entry->d_type == DT_DIR) {
        item.m_bFolder = true;
      } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat status;
        item.m_bFolder = fstatat(dirfd(folder), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
      }
      entries->push_back(std::move(item));
    }
    closedir(folder);
    return true;
  }

  bool GetStatus(const QByteArray& path, SFileStatus* status) override {
    return ReadStatus(AT_FDCWD, path.constData(), status);
  }

  std::unique_ptr<IStatusReader> OpenStatusReader() override { return std::make_unique<CFolderStatusReader>(); }

  bool IsThreadSafe() const override { return true; }

  bool MakeFolder(const QByteArray& path) override { return mkdir(path.constData(), 0777) == 0; }

  std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) override {
    auto fail = [reason](int error) {
      if (reason) *reason = ReasonFor(error);
      return std::unique_ptr<IOutputFile>();
    };
    if (path.isEmpty()) return fail(ENOENT);
    if (path.endsWith('/')) return fail(EISDIR);

    QByteArray target = path;
    struct stat status;
    if (stat(path.constData(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) return fail(EISDIR);
      if (!S_ISREG(status.st_mode)) {
        // A device or a pipe cannot be replaced; write into it as it is.
        const int fd = open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        return std::make_unique<CReplacementFile>(fd, QByteArray(), path);
      }
      // The file must be one we may write, as if it were opened in place.
      const int probe = open(path.constData(), O_WRONLY | O_CLOEXEC);
      if (probe < 0) return fail(errno);
      close(probe);
      // Replace what a link points at, not the link.
      if (char* resolved = realpath(path.constData(), nullptr)) {
        target = QByteArray(resolved);
        free(resolved);
      }
    } else if (errno != ENOENT) {
      return fail(errno);
    }

    const int slash = target.lastIndexOf('/');
    QByteArray temporary = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    // mkostemp makes the file private; give the page the mode a new file gets,
    // or keep the mode of the page it replaces.
    mode_t mode = 0666;
    struct stat previous;
    if (stat(target.constData(), &previous) == 0) {
      mode = previous.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode &= ~mask;
    }
    fchmod(fd, mode);
    return std::make_unique<CReplacementFile>(fd, temporary, target);
  }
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

std::unique_ptr<IStatusReader> IFileSystem::OpenStatusReader() {
  return std::make_unique<CForwardingStatusReader>(*this);
}

IFileSystem& SystemFileSystem() {
  static CPosixFileSystem fileSystem;
  return fileSystem;
}
