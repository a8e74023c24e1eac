#include "platform/ReplacementFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ReasonFor(int error) { return QString::fromLocal8Bit(strerror(error)); }

QByteArray FolderOfTarget(const QByteArray& target) {
  const qsizetype slash = target.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return target.left(slash);
}

// Follows links at the path, also to a target that does not exist yet, so
// the file they lead to is written and the links stay as they are.
QByteArray FollowLinks(QByteArray path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status;
    if (lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.constData(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer)) return path;
    const QByteArray link(buffer, static_cast<qsizetype>(length));
    if (link.startsWith('/')) {
      path = link;
    } else {
      const qsizetype slash = path.lastIndexOf('/');
      path = path.left(slash + 1) + link;
    }
  }
  return path;
}

}  // namespace

CReplacementFile::CReplacementFile(int fd, ETemporary temporary, QByteArray temporaryPath, QByteArray folder,
                                   QByteArray target)
    : m_fd(fd),
      m_temporary(temporary),
      m_temporaryPath(std::move(temporaryPath)),
      m_folder(std::move(folder)),
      m_target(std::move(target)) {}

std::unique_ptr<IOutputFile> CReplacementFile::Open(const QByteArray& path, QString* reason) {
  auto fail = [reason](int error) {
    if (reason) *reason = ReasonFor(error);
    return std::unique_ptr<IOutputFile>();
  };
  if (path.isEmpty()) return fail(ENOENT);
  if (path.endsWith('/')) return fail(EISDIR);

  QByteArray target = path;
  mode_t previousMode = 0;
  bool bReplacing = false;
  struct stat status;
  if (stat(path.constData(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return fail(EISDIR);
    if (!S_ISREG(status.st_mode)) {
      // A device or a pipe cannot be replaced; write into it as it is.
      const int fd = open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) return fail(errno);
      return std::unique_ptr<IOutputFile>(new CReplacementFile(fd, ETemporary::None, {}, {}, path));
    }
    // The page must be one we may write, as if it were opened in place.
    const int probe = open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return fail(errno);
    close(probe);
    previousMode = status.st_mode & 07777;
    bReplacing = true;
    // Replace what a link points at, not the link.
    if (char* resolved = realpath(path.constData(), nullptr)) {
      target = QByteArray(resolved);
      free(resolved);
    }
  } else if (errno == ENOENT) {
    target = FollowLinks(path);
  } else {
    return fail(errno);
  }
  const QByteArray folder = FolderOfTarget(target);

  // The mode argument gives a new page the usual mode under the umask.
  int fd = open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  ETemporary temporary = ETemporary::Unnamed;
  QByteArray temporaryPath;
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
    // A short name of its own, so any page name that fits the folder fits.
    temporaryPath = folder + "/.pemtar-XXXXXX";
    fd = mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    temporary = ETemporary::Named;
    if (!bReplacing) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd, 0666 & ~mask);
    }
  }
  if (bReplacing) fchmod(fd, previousMode);
  return std::unique_ptr<IOutputFile>(new CReplacementFile(fd, temporary, temporaryPath, folder, target));
}

CReplacementFile::~CReplacementFile() {
  if (m_fd >= 0) close(m_fd);
  if (!m_bCommitted && !m_temporaryPath.isEmpty()) unlink(m_temporaryPath.constData());
}

bool CReplacementFile::Write(const char* data, qint64 length) {
  const ssize_t written = write(m_fd, data, static_cast<size_t>(length));
  if (written != length) {
    // The file layer counts a short write as a failure; say why when it can.
    return Fail(written < 0 ? errno : ENOSPC);
  }
  m_written += length;
  // Start writing back as the page grows, so the sync before the rename does
  // not wait for all of it at once.
  if (m_temporary != ETemporary::None && m_written - m_flushed >= kWritebackStep) {
    sync_file_range(m_fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
    m_flushed = m_written;
  }
  return true;
}

bool CReplacementFile::NameUnnamedFile() {
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // linkat refuses a name that exists, so a name taken meanwhile only
    // costs another try.
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      for (unsigned char& byte : random) byte = static_cast<unsigned char>(attempt * 37 + getpid());
    }
    const QByteArray name = m_folder + "/.pemtar-" + QByteArray(reinterpret_cast<const char*>(random), 6).toHex();
    if (linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
      m_temporaryPath = name;
      return true;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  return Fail(EEXIST);
}

bool CReplacementFile::Commit() {
  if (m_temporary != ETemporary::None && fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
    return Fail(errno);
  if (m_temporary == ETemporary::Unnamed && !NameUnnamedFile()) return false;
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) return Fail(errno);
  if (m_temporary != ETemporary::None && rename(m_temporaryPath.constData(), m_target.constData()) != 0)
    return Fail(errno);
  m_bCommitted = true;
  return true;
}

QString CReplacementFile::ErrorText() const { return ReasonFor(m_error); }

bool CReplacementFile::Fail(int error) {
  m_error = error;
  return false;
}
