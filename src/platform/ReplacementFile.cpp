#include "platform/ReplacementFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/TrustedPath.h"
#include "platform/UnfinishedFiles.h"

namespace {

// A short name, so that any page name that fits the folder fits beside it.
constexpr char kTemporaryPrefix[] = ".pemtar-";
constexpr int kRandomBytes = 6;
constexpr size_t kTemporaryNameLength = sizeof kTemporaryPrefix - 1 + 2 * kRandomBytes;

// The hidden temporary file of the write under way, for a signal handler:
// the name is filled in first and the folder published after it, and the
// handler reads the name only once it sees a folder.
char g_unfinishedName[kTemporaryNameLength + 1];
std::atomic<int> g_unfinishedFolder{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

void MarkUnfinished(int folderFd, const QByteArray& name) {
  memcpy(g_unfinishedName, name.constData(), kTemporaryNameLength);
  g_unfinishedName[kTemporaryNameLength] = '\0';
  g_unfinishedFolder.store(folderFd, std::memory_order_release);
}

void ClearUnfinished() { g_unfinishedFolder.store(-1, std::memory_order_release); }

QByteArray TemporaryName(int attempt) {
  unsigned char random[kRandomBytes] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (unsigned char& byte : random) byte = static_cast<unsigned char>(attempt * 37 + getpid() + byte);
  }
  return kTemporaryPrefix + QByteArray(reinterpret_cast<const char*>(random), kRandomBytes).toHex();
}

// A replaced page keeps its owner, group and mode as far as this process may
// set them: root keeps them all, anyone else at least a group of their own.
// The owner goes first, because a change of owner clears the set-id bits.
void KeepOwnerAndMode(int fd, const struct stat& previous) {
  if (fchown(fd, previous.st_uid, previous.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), previous.st_gid) != 0) {
    // Not even the group: the page takes the writer's, like any new file.
  }
  // Only a file system without modes (FAT, some FUSE mounts) refuses this;
  // the page is then as readable as that file system makes any file.
  fchmod(fd, previous.st_mode & 07777);
}

// The folder is there to be written, and a rename there may replace the
// page. In a folder with the sticky bit only the owner of the page or of the
// folder may rename over it.
bool MayReplaceIn(int folderFd, const struct stat& page) {
  if (faccessat(folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat folder;
  if (fstat(folderFd, &folder) != 0) return false;
  const uid_t self = geteuid();
  return !(folder.st_mode & S_ISVTX) || self == 0 || self == folder.st_uid || self == page.st_uid;
}

// Creates a hidden temporary file, marked unfinished from before it exists:
// a signal between the two steps then finds its name.
int CreateNamedTemporary(int folderFd, mode_t mode, QByteArray* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = TemporaryName(attempt);
    const CMakingName making;
    if (!making.IsOpen()) return -1;
    MarkUnfinished(folderFd, *name);
    const int fd = openat(folderFd, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    const int error = errno;
    ClearUnfinished();
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// 0, or the reason the unnamed file could not be linked at the name. Giving
// the file itself needs no /proc, but older kernels grant it to root only;
// the link through /proc works for anyone where /proc is mounted.
int LinkUnnamed(int fd, int folderFd, const QByteArray& name) {
  if (linkat(fd, "", folderFd, name.constData(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  if (linkat(AT_FDCWD, self.constData(), folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

bool CopyAll(int from, int to, qint64 length) {
  off_t in = 0;
  off_t out = 0;
  while (in < length) {
    const ssize_t copied = copy_file_range(from, &in, to, &out, static_cast<size_t>(length - in), 0);
    if (copied > 0) continue;
    if (copied == 0) return errno = EIO, false;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    std::vector<char> buffer(1 << 20);
    while (in < length) {
      const ssize_t got = pread(from, buffer.data(), std::min<qint64>(buffer.size(), length - in), in);
      if (got <= 0) return got == 0 ? (errno = EIO, false) : false;
      if (pwrite(to, buffer.data(), static_cast<size_t>(got), out) != got) return false;
      in += got;
      out += got;
    }
  }
  return true;
}

}  // namespace

CReplacementFile::CReplacementFile(int fd, EMode mode, int folderFd, QByteArray temporaryName, QByteArray targetName)
    : m_fd(fd),
      m_mode(mode),
      m_folderFd(folderFd),
      m_temporaryName(std::move(temporaryName)),
      m_targetName(std::move(targetName)),
      m_bTruncatePending(mode == EMode::InPlace) {}

std::unique_ptr<IOutputFile> CReplacementFile::Open(const QByteArray& path, QString* reason) {
  const auto fail = [reason](int error) { return ::Fail(reason, error, std::unique_ptr<IOutputFile>()); };
  auto made = [](int fd, EMode mode, int folderFd = -1, QByteArray temporaryName = {}, QByteArray targetName = {}) {
    return std::unique_ptr<IOutputFile>(
        new CReplacementFile(fd, mode, folderFd, std::move(temporaryName), std::move(targetName)));
  };
  if (path.isEmpty()) return fail(ENOENT);
  if (path.endsWith('/')) return fail(EISDIR);

  // The folder is reached, and a link at the path followed, only through
  // links this user or root owns; the page is then replaced where the
  // links lead, and they stay as they are.
  QByteArray targetName;
  const int folderFd = CTrustedPath::OpenParent(path, &targetName, reason);
  if (folderFd < 0) return nullptr;
  struct stat previous;
  const bool bReplacing = fstatat(folderFd, targetName.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  int pageFd = -1;
  if (bReplacing) {
    if (S_ISDIR(previous.st_mode)) {
      close(folderFd);
      return fail(EISDIR);
    }
    // A link here leads to a device or a pipe, which is written as it is.
    const bool bLink = S_ISLNK(previous.st_mode);
    // The page must be one we may write, as if it were opened in place.
    pageFd = openat(folderFd, targetName.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (bLink ? 0 : O_NOFOLLOW));
    struct stat opened;
    if (pageFd >= 0 && fstat(pageFd, &opened) != 0) {
      close(pageFd);
      pageFd = -1;
    }
    if (pageFd < 0) {
      const int error = errno;
      close(folderFd);
      return fail(error);
    }
    struct stat now;
    // A link swapped for another's since it was looked at leads nowhere.
    if (bLink && (S_ISREG(opened.st_mode) || fstatat(folderFd, targetName.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                  now.st_ino != previous.st_ino || now.st_uid != previous.st_uid)) {
      close(pageFd);
      close(folderFd);
      return fail(ELOOP);
    }
    if (!S_ISREG(opened.st_mode)) {
      close(folderFd);
      return made(pageFd, EMode::Stream);
    }
  } else if (errno != ENOENT) {
    const int error = errno;
    close(folderFd);
    return fail(error);
  }

  auto inPlace = [&]() {
    close(folderFd);
    return made(pageFd, EMode::InPlace);
  };
  // A second name would keep the previous page, and the page would split
  // from its twin; a folder we may not write has no room for a new file.
  if (bReplacing && (previous.st_nlink > 1 || !MayReplaceIn(folderFd, previous))) return inPlace();

  // The mode is a new page's under the umask; a replaced page's is set after.
  EMode mode = EMode::Unnamed;
  QByteArray temporaryName;
  int fd = openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    mode = EMode::Named;
    fd = CreateNamedTemporary(folderFd, 0666, &temporaryName);
  }
  if (fd < 0) {
    const int error = errno;
    if (bReplacing && (error == EACCES || error == EPERM)) return inPlace();
    if (pageFd >= 0) close(pageFd);
    close(folderFd);
    return fail(error);
  }
  if (pageFd >= 0) close(pageFd);
  if (bReplacing) KeepOwnerAndMode(fd, previous);
  return made(fd, mode, folderFd, temporaryName, targetName);
}

bool CReplacementFile::TruncateInPlace() {
  m_bTruncatePending = false;
  return ftruncate(m_fd, 0) == 0 || Fail(errno);
}

void CReplacementFile::RemoveUnfinished() {
  const int folderFd = g_unfinishedFolder.exchange(-1, std::memory_order_acquire);
  if (folderFd >= 0) unlinkat(folderFd, g_unfinishedName, 0);
}

CReplacementFile::~CReplacementFile() {
  if (m_fd >= 0) close(m_fd);
  if (!m_bCommitted && !m_temporaryName.isEmpty()) {
    unlinkat(m_folderFd, m_temporaryName.constData(), 0);
    ClearUnfinished();
  }
  if (m_folderFd >= 0) close(m_folderFd);
}

bool CReplacementFile::Write(const char* data, qint64 length) {
  if (m_bTruncatePending && !TruncateInPlace()) return false;
  const ssize_t written = write(m_fd, data, static_cast<size_t>(length));
  if (written != length) {
    // The file layer counts a short write as a failure; say why when it can.
    return Fail(written < 0 ? errno : ENOSPC);
  }
  m_written += length;
  // Start writing back as the page grows, so the sync before the rename does
  // not wait for all of it at once. The step written back before this one is
  // then waited for and dropped from the cache: the page is not read again,
  // so a large one neither pushes out what the user has cached nor waits
  // for the kernel to reclaim room for it. Dirty memory stays within two
  // steps.
  if (m_mode != EMode::Stream && m_written - m_flushed >= kWritebackStep) {
    sync_file_range(m_fd, m_flushed, m_written - m_flushed, SYNC_FILE_RANGE_WRITE);
    if (m_flushed > m_dropped) {
      sync_file_range(m_fd, m_dropped, m_flushed - m_dropped,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
      posix_fadvise(m_fd, m_dropped, m_flushed - m_dropped, POSIX_FADV_DONTNEED);
      m_dropped = m_flushed;
    }
    m_flushed = m_written;
  }
  return true;
}

bool CReplacementFile::NameUnnamedFile() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = TemporaryName(attempt);
    const CMakingName making;
    if (!making.IsOpen()) return Fail(EINTR);
    MarkUnfinished(m_folderFd, name);
    const int error = LinkUnnamed(m_fd, m_folderFd, name);
    if (error == 0) {
      m_temporaryName = name;
      return true;
    }
    ClearUnfinished();
    // A name taken meanwhile only costs another try.
    if (error == EEXIST) continue;
    // No /proc, on a kernel that gives files by descriptor to root only.
    if (error == ENOENT || error == EPERM || error == EACCES) return CopyIntoNamedFile();
    return Fail(error);
  }
  return Fail(EEXIST);
}

bool CReplacementFile::CopyIntoNamedFile() {
  struct stat status;
  if (fstat(m_fd, &status) != 0) return Fail(errno);
  QByteArray name;
  const int fd = CreateNamedTemporary(m_folderFd, status.st_mode & 0777, &name);
  if (fd < 0) return Fail(errno);
  m_temporaryName = name;
  KeepOwnerAndMode(fd, status);
  const bool copied = CopyAll(m_fd, fd, m_written);
  const int error = errno;
  close(m_fd);
  m_fd = fd;
  if (!copied) return Fail(error);
  if (fdatasync(m_fd) != 0) return Fail(errno);
  return true;
}

bool CReplacementFile::Commit() {
  if (m_bTruncatePending && !TruncateInPlace()) return false;
  // A file that cannot be synced (a pipe, a terminal, some FUSE mounts)
  // answers EINVAL or EROFS; it is then as safe as that file can be made.
  if (fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(errno);
  // All of it is on the disk now; what is left in the cache goes too.
  if (m_mode != EMode::Stream && m_written > m_dropped) posix_fadvise(m_fd, m_dropped, 0, POSIX_FADV_DONTNEED);
  if (m_mode == EMode::Unnamed && !NameUnnamedFile()) return false;
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) return Fail(errno);
  if (!m_temporaryName.isEmpty() &&
      renameat(m_folderFd, m_temporaryName.constData(), m_folderFd, m_targetName.constData()) != 0)
    return Fail(errno);
  m_bCommitted = true;
  ClearUnfinished();
  return true;
}

QString CReplacementFile::ErrorText() const { return SystemReason(m_error); }

bool CReplacementFile::Fail(int error) {
  m_error = error;
  return false;
}
