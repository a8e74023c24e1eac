#include "media/CompanionFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include "platform/DescriptorIo.h"
#include "platform/FileSystem.h"
#include "platform/LongPath.h"
#include "platform/ProgressWindow.h"
#include "platform/UnfinishedFiles.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSuffixChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z'); }

constexpr int kKeyLength = 32;
// Long enough for a second part, as in "poster.jpg".
constexpr int kMaxSuffix = 12;
constexpr int kMaxSide = 99999;
constexpr char kTemporaryMark[] = ".part-";
// The first parts of files made to go with another: a video's poster, a
// picture's view copy.
bool IsCompanionPart(const QByteArray& part) { return part == "poster." || part == "view."; }
// What a list is created as, so a stopped run's half list is
// known as a temporary file and never as a page's list.
constexpr char kUsesTemporary[] = "pemtar-uses";
constexpr char kPageLine[] = "page ";
constexpr qsizetype kMaxFileName = 255;

// A side of the size in a name: 1 to 5 digits, no leading zero.
bool ParseSide(const QByteArray& text, int* side) {
  if (text.isEmpty() || text.size() > 5 || text.startsWith('0')) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  *side = text.toInt();
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// A writer's temporary file is its own until the writer is gone.
bool IsGone(const QByteArray& pid) {
  bool bNumber = false;
  const qint64 number = pid.toLongLong(&bNumber);
  if (!bNumber || number <= 0 || number > std::numeric_limits<pid_t>::max()) return false;
  const pid_t process = static_cast<pid_t>(number);
  return process != getpid() && kill(process, 0) != 0 && errno == ESRCH;
}

constexpr char kFolderLine[] = "folder ";
// How often a run looks again at a folder another run holds.
constexpr useconds_t kWaitStep = 50000;
// Rounds of opening a folder that other runs keep removing or replacing.
constexpr int kOpenRounds = 64;

}  // namespace

CCompanionFolder::CCompanionFolder(const QByteArray& pagePath) : m_path(FolderFor(pagePath)) {
  const qsizetype slash = pagePath.lastIndexOf('/');
  m_pageFolder = pagePath.left(slash + 1);
  m_pageName = pagePath.mid(slash + 1);
  m_name = m_path.mid(slash + 1);
}

CCompanionFolder::~CCompanionFolder() { Close(); }

QByteArray CCompanionFolder::FolderFor(const QByteArray& pagePath) {
  const qsizetype slash = pagePath.lastIndexOf('/');
  const QByteArray folder = pagePath.left(slash + 1);
  QByteArray name = pagePath.mid(slash + 1);
  // A leading dot starts a hidden name, not an extension.
  const qsizetype dot = name.lastIndexOf('.');
  if (dot > 0) name.truncate(dot);
  return folder + name + "_files";
}

bool CCompanionFolder::ReadStamp(const QByteArray& sourcePath, SSourceStamp* stamp) {
  const CLongPathParent parent(sourcePath);
  struct statx status;
  if (!parent.IsOpen() || statx(parent.Fd(), parent.Name(), 0, STATX_SIZE | STATX_MTIME, &status) != 0) return false;
  stamp->m_size = static_cast<qint64>(status.stx_size);
  stamp->m_mtimeNs = static_cast<qint64>(status.stx_mtime.tv_sec) * 1000000000 + status.stx_mtime.tv_nsec;
  return true;
}

QByteArray CCompanionFolder::DerivedKey(const QByteArray& variant, const QByteArray& sourcePath,
                                        const SSourceStamp& stamp) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Each part ends in a byte no part holds, so no two lists of parts run
  // together into the same text.
  hash.addData(variant);
  hash.addData(QByteArrayView("\0", 1));
  hash.addData(sourcePath);
  hash.addData(QByteArrayView("\0", 1));
  hash.addData(QByteArray::number(stamp.m_size) + ' ' + QByteArray::number(stamp.m_mtimeNs));
  return hash.result().left(kKeyLength / 2).toHex();
}

QByteArray CCompanionFolder::DerivedName(const QByteArray& key, const QByteArray& suffix, int width, int height) {
  QByteArray name = key;
  if (width > 0 && height > 0) name += '_' + QByteArray::number(width) + 'x' + QByteArray::number(height);
  return name + '.' + suffix;
}

bool CCompanionFolder::ParseDerivedName(const QByteArray& name, SDerivedName* parts) {
  if (name.size() < kKeyLength + 2) return false;
  const QByteArray key = name.left(kKeyLength);
  for (char c : key)
    if (!IsHexDigit(c)) return false;
  const qsizetype dot = name.indexOf('.', kKeyLength);
  if (dot < 0) return false;
  const QByteArray suffix = name.mid(dot + 1);
  if (suffix.isEmpty() || suffix.size() > kMaxSuffix) return false;
  // A file made to go with another, such as a video's poster, says so in a
  // first part of its own; any other dot is a name of someone else's, such
  // as a backup's ".jpg.bak".
  const qsizetype inner = suffix.indexOf('.');
  if (inner >= 0 && (!IsCompanionPart(suffix.left(inner + 1)) || inner + 1 == suffix.size())) return false;
  for (char c : suffix.mid(inner + 1))
    if (!IsSuffixChar(c)) return false;
  int width = 0;
  int height = 0;
  const QByteArray size = name.mid(kKeyLength, dot - kKeyLength);
  if (!size.isEmpty()) {
    const qsizetype cross = size.indexOf('x');
    if (!size.startsWith('_') || cross < 0) return false;
    if (!ParseSide(size.mid(1, cross - 1), &width) || !ParseSide(size.mid(cross + 1), &height)) return false;
    if (width > kMaxSide || height > kMaxSide) return false;
  }
  if (parts) {
    parts->m_key = key;
    parts->m_nWidth = width;
    parts->m_nHeight = height;
    parts->m_suffix = suffix;
  }
  return true;
}

namespace {

constexpr char kPagePrefix[] = "page-";
constexpr char kPageSuffix[] = "htm";
constexpr int kMaxPageNumber = 99999999;

bool IsPageSuffix(const QByteArray& suffix) {
  if (suffix.isEmpty() || suffix.size() > kMaxSuffix) return false;
  for (char c : suffix)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return false;
  return true;
}

}  // namespace

QByteArray CCompanionFolder::PageName(int number, const QByteArray& pagePath) {
  const QByteArray name = pagePath.mid(pagePath.lastIndexOf('/') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  // The pages open in a browser as the first one does, so they share its
  // extension.
  QByteArray suffix = dot > 0 ? name.mid(dot + 1) : QByteArray();
  if (!IsPageSuffix(suffix)) suffix = kPageSuffix;
  return kPagePrefix + QByteArray::number(number) + '.' + suffix;
}

bool CCompanionFolder::ParsePageName(const QByteArray& name, int* number) {
  if (!name.startsWith(kPagePrefix)) return false;
  const qsizetype start = static_cast<qsizetype>(sizeof kPagePrefix - 1);
  const qsizetype dot = name.indexOf('.', start);
  if (dot < 0 || !IsPageSuffix(name.mid(dot + 1))) return false;
  const QByteArray digits = name.mid(start, dot - start);
  if (digits.isEmpty() || digits.size() > 8 || digits.startsWith('0')) return false;
  for (char c : digits)
    if (!IsDigit(c)) return false;
  const int value = digits.toInt();
  if (value < 2 || value > kMaxPageNumber) return false;
  if (number) *number = value;
  return true;
}

namespace {

constexpr char kAlbumPrefix[] = "album-";

// The number of a page after an album's first, "-" and 2 or more.
bool ParseNumber(const QByteArray& digits, int* number) {
  if (digits.isEmpty() || digits.size() > 8 || digits.startsWith('0')) return false;
  for (char c : digits)
    if (!IsDigit(c)) return false;
  const int value = digits.toInt();
  if (value < 2 || value > kMaxPageNumber) return false;
  *number = value;
  return true;
}

}  // namespace

QByteArray CCompanionFolder::AlbumPageName(const QByteArray& key, int number, const QByteArray& pagePath) {
  const QByteArray page = PageName(2, pagePath);
  const QByteArray suffix = page.mid(page.lastIndexOf('.'));
  QByteArray name = kAlbumPrefix + key;
  if (number > 1) name += '-' + QByteArray::number(number);
  return name + suffix;
}

bool CCompanionFolder::ParseAlbumPageName(const QByteArray& name, QByteArray* key, int* number) {
  if (!name.startsWith(kAlbumPrefix)) return false;
  const qsizetype start = static_cast<qsizetype>(sizeof kAlbumPrefix - 1);
  const qsizetype dot = name.indexOf('.', start);
  if (dot < 0 || !IsPageSuffix(name.mid(dot + 1))) return false;
  const QByteArray stem = name.mid(start, dot - start);
  const qsizetype dash = stem.indexOf('-');
  const QByteArray hex = dash < 0 ? stem : stem.left(dash);
  if (hex.size() != kAlbumKeyDigits) return false;
  for (char c : hex)
    if (!IsHexDigit(c)) return false;
  int value = 1;
  if (dash >= 0 && !ParseNumber(stem.mid(dash + 1), &value)) return false;
  if (key) *key = hex;
  if (number) *number = value;
  return true;
}

bool CCompanionFolder::IsOwnName(const QByteArray& name) {
  return ParseDerivedName(name, nullptr) || ParsePageName(name) || ParseAlbumPageName(name);
}

QString CCompanionFolder::ReasonAt(const QString& reason) const {
  return QFile::decodeName(m_path) + QStringLiteral(": ") + reason;
}

void CCompanionFolder::Close() {
  if (m_bMadeFolder) CUnfinishedFiles::RemoveFolder(m_fd);
  m_bMadeFolder = false;
  CloseFd(&m_markerFd);
  CloseFd(&m_fd);
  CloseFd(&m_pageFolderFd);
}

bool CCompanionFolder::OpenPageFolder(bool bCreate, QString* reason) {
  // The page's own path is the user's, links and all, as it is for the page
  // itself; only a folder made here is never reached through a link that
  // took its place.
  int fd = open(m_pageFolder.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, errno);
  for (const QByteArray& part : m_pageFolder.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    int next = openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && bCreate) {
      if (mkdirat(fd, part.constData(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        close(fd);
        return Fail(reason, error);
      }
      next = openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int error = errno;
    close(fd);
    if (next < 0) return Fail(reason, error);
    fd = next;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return Fail(reason, error);
  }
  m_pageFolderFd = fd;
  m_pageDevice = static_cast<quint64>(status.st_dev);
  m_pageInode = static_cast<quint64>(status.st_ino);
  return true;
}

int CCompanionFolder::OpenMarker(bool bCreate, bool* bRetry, QString* reason) {
  *bRetry = false;
  // Without blocking: a pipe planted as the marker must not hold the run.
  const int fd = openat(m_fd, kMarkerName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
    close(fd);
    if (reason) *reason = QString::fromLatin1(kForgedMarker);
    return -1;
  }
  if (errno == ELOOP || errno == ENXIO) {
    if (reason) *reason = QString::fromLatin1(kForgedMarker);
    return -1;
  }
  if (errno != ENOENT || !bCreate) {
    Fail(reason, errno);
    return -1;
  }
  // A folder of this name may be a browser's, saved with its page, or the
  // user's own; its files would be pruned as ours. Only an empty one is
  // taken. Another run may have made the marker since it was looked for,
  // and then the folder holds that: it is looked for again.
  if (!IsEmptyFolder(reason)) {
    struct stat status;
    *bRetry = fstatat(m_fd, kMarkerName, &status, AT_SYMLINK_NOFOLLOW) == 0;
    return -1;
  }
  const int made = openat(m_fd, kMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (made < 0) {
    *bRetry = errno == EEXIST;
    Fail(reason, errno);
    return -1;
  }
  static const char kText[] =
      "This folder holds the thumbnails and copies of a page made by pemtar.\n"
      "Files are made and removed here as the page is made again.\n";
  if (!WriteAll(made, QByteArray::fromRawData(kText, sizeof kText - 1))) {
    const int error = errno;
    close(made);
    unlinkat(m_fd, kMarkerName, 0);
    Fail(reason, error);
    return -1;
  }
  return made;
}

bool CCompanionFolder::StillInPlace() const {
  // A run that held the folder before this one may have removed it, or its
  // marker, as a stopped run removes a folder it made; the lock is then on
  // something no other run sees.
  struct stat held;
  struct stat named;
  if (fstat(m_markerFd, &held) != 0 || fstatat(m_fd, kMarkerName, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(held, named))
    return false;
  return fstat(m_fd, &held) == 0 && fstatat(m_pageFolderFd, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(held, named);
}

CCompanionFolder::EOpen CCompanionFolder::Prepare(IProgressWindow* progress, bool bWait, QString* reason) {
  return Open(true, progress, bWait, reason);
}

CCompanionFolder::EOpen CCompanionFolder::OpenExisting(IProgressWindow* progress, bool bWait, QString* reason) {
  return Open(false, progress, bWait, reason);
}

CCompanionFolder::EOpen CCompanionFolder::Open(bool bCreate, IProgressWindow* progress, bool bWait, QString* reason) {
  // Whatever keeps an existing folder from being ours leaves it alone.
  const EOpen refused = bCreate ? EOpen::Failed : EOpen::Absent;
  bool bStatusShown = false;
  for (int round = 0; round < kOpenRounds; ++round) {
    Close();
    if (!OpenPageFolder(bCreate, reason)) return refused;
    bool bMade = false;
    struct stat status;
    if (fstatat(m_pageFolderFd, m_name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(status.st_mode)) {
        if (reason) *reason = QString::fromLatin1(kLinked);
        Close();
        return refused;
      }
    } else if (errno == ENOENT && bCreate) {
      if (mkdirat(m_pageFolderFd, m_name.constData(), 0777) == 0)
        bMade = true;
      else if (errno != EEXIST) {
        Fail(reason, errno);
        Close();
        return refused;
      }
    } else {
      Fail(reason, errno);
      Close();
      return refused;
    }
    m_fd = openat(m_pageFolderFd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
      if (errno == ELOOP) {
        if (reason) *reason = QString::fromLatin1(kLinked);
      } else {
        Fail(reason, errno);
      }
      Close();
      return refused;
    }
    if (bMade) {
      // Until it holds something of the page's, a stop signal takes it back.
      CUnfinishedFiles::AddFolder(m_pageFolderFd, m_name, m_fd, kMarkerName);
      m_bMadeFolder = true;
    }
    bool bRetry = false;
    m_markerFd = OpenMarker(bCreate, &bRetry, reason);
    if (m_markerFd < 0) {
      if (bRetry) continue;
      if (bMade) unlinkat(m_pageFolderFd, m_name.constData(), AT_REMOVEDIR);
      Close();
      return refused;
    }

    while (flock(m_markerFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      // A file system that cannot lock is used as it was before locks.
      if (errno != EWOULDBLOCK) break;
      if (!bWait) {
        if (reason) *reason = QString::fromLatin1(kBusy);
        Close();
        return EOpen::Busy;
      }
      if (!progress) {
        if (flock(m_markerFd, LOCK_EX) == 0) break;
        continue;
      }
      if (!bStatusShown) progress->ShowStatus(QString::fromUtf8(kWaitingStatus));
      bStatusShown = true;
      if (progress->PollCancel()) {
        Close();
        return EOpen::Cancelled;
      }
      usleep(kWaitStep);
    }
    if (StillInPlace()) return EOpen::Ready;
  }
  if (reason) *reason = QString::fromLatin1(kBusy);
  Close();
  return EOpen::Failed;
}

bool CCompanionFolder::IsEmptyFolder(QString* reason) const {
  std::vector<std::pair<QByteArray, unsigned char>> names;
  if (!ListAll(&names)) return Fail(reason, errno);
  if (!names.empty() && reason) *reason = QString::fromLatin1(kNotOurs);
  return names.empty();
}

bool CCompanionFolder::ListAll(std::vector<std::pair<QByteArray, unsigned char>>* names) const {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  // A listing of its own: the folder's descriptor is shared by every step.
  const int fd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* folder = fdopendir(fd);
  if (!folder) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    names->emplace_back(QByteArray(name), entry->d_type);
  }
  closedir(folder);
  return true;
}

bool CCompanionFolder::IsPlainFile(const QByteArray& name, unsigned char type) const {
  if (type != DT_UNKNOWN) return type == DT_REG;
  struct stat status;
  return fstatat(m_fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

bool CCompanionFolder::ListDerived(std::vector<QByteArray>* names) const {
  std::vector<std::pair<QByteArray, unsigned char>> all;
  if (!ListAll(&all)) return false;
  // A link or a folder of the derived form is no file of ours: the file it
  // stands for is made again, in its place.
  for (const auto& [name, type] : all)
    if (ParseDerivedName(name, nullptr) && IsPlainFile(name, type)) names->push_back(name);
  return true;
}

QByteArray CCompanionFolder::TemporaryNameFor(const QByteArray& name) const {
  // The process's number says whose it is, so a later run knows a stopped
  // writer's file from a live one's; the random part keeps anyone from
  // planting a file at the name before it is made.
  quint64 random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<quint64> counter{0};
    random = ++counter ^ (static_cast<quint64>(getpid()) << 32);
  }
  return '.' + name + kTemporaryMark + QByteArray::number(getpid()) + '-' + QByteArray::number(random, 16);
}

bool CCompanionFolder::IsLeftTemporary(const QByteArray& name) {
  if (!name.startsWith('.')) return false;
  const qsizetype mark = name.indexOf(kTemporaryMark);
  if (mark < 0) return false;
  const QByteArray made = name.mid(1, mark - 1);
  if (made != kUsesTemporary && !IsOwnName(made)) return false;
  const QByteArray tail = name.mid(mark + static_cast<qsizetype>(sizeof kTemporaryMark - 1));
  const qsizetype dash = tail.indexOf('-');
  if (dash <= 0 || dash + 1 == tail.size()) return false;
  for (qsizetype i = 0; i < dash; ++i)
    if (!IsDigit(tail[i])) return false;
  for (qsizetype i = dash + 1; i < tail.size(); ++i)
    if (!IsHexDigit(tail[i])) return false;
  return IsGone(tail.left(dash));
}

bool CCompanionFolder::Create(const QByteArray& name, SNewFile* file, QString* reason) {
  if (m_fd < 0) return Fail(reason, EBADF);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QByteArray temporary = TemporaryNameFor(name);
    // Known to the stop signal before it exists: a signal in between then
    // finds its name.
    if (!CUnfinishedFiles::Add(m_fd, temporary))
      return Fail(reason, temporary.size() > kMaxFileName ? ENAMETOOLONG : EMFILE);
    const int fd = openat(m_fd, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file->m_fd = fd;
      file->m_temporary = temporary;
      return true;
    }
    const int error = errno;
    CUnfinishedFiles::Remove(m_fd, temporary);
    if (error != EEXIST) return Fail(reason, error);
  }
  return Fail(reason, EEXIST);
}

bool CCompanionFolder::Seal(SNewFile* file, QString* reason) {
  if (file->m_fd < 0) return Fail(reason, EBADF);
  // The data starts for the disk now, and SyncSealed waits for all of it at
  // once: a wait for each file of a set of hundreds took longer than
  // writing them.
  sync_file_range(file->m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  const bool bDone = close(file->m_fd) == 0;
  const int error = errno;
  file->m_fd = -1;
  if (bDone) return true;
  Discard(file);
  return Fail(reason, error);
}

bool CCompanionFolder::SyncSealed(QString* reason) const {
  if (m_fd < 0) return Fail(reason, EBADF);
  return syncfs(m_fd) == 0 || errno == EINVAL || errno == EROFS || Fail(reason, errno);
}

bool CCompanionFolder::Publish(SNewFile* file, const QByteArray& name, QString* reason) {
  // A sealed file is on the disk once SyncSealed has been called.
  bool bDone = true;
  int error = 0;
  if (file->m_fd >= 0) {
    const bool bSynced = fdatasync(file->m_fd) == 0 || errno == EINVAL || errno == EROFS;
    error = errno;
    bDone = bSynced && close(file->m_fd) == 0;
    if (bSynced && !bDone) error = errno;
    if (!bSynced) close(file->m_fd);
    file->m_fd = -1;
  }
  if (bDone && (name.isEmpty() || name.contains('/') ||
                renameat(m_fd, file->m_temporary.constData(), m_fd, name.constData()) != 0)) {
    error = name.isEmpty() || name.contains('/') ? ENOENT : errno;
    bDone = false;
  }
  if (!bDone) unlinkat(m_fd, file->m_temporary.constData(), 0);
  CUnfinishedFiles::Remove(m_fd, file->m_temporary);
  file->m_temporary.clear();
  return bDone || Fail(reason, error);
}

void CCompanionFolder::Discard(SNewFile* file) {
  if (file->m_fd >= 0) close(file->m_fd);
  file->m_fd = -1;
  if (!file->m_temporary.isEmpty()) {
    unlinkat(m_fd, file->m_temporary.constData(), 0);
    CUnfinishedFiles::Remove(m_fd, file->m_temporary);
  }
  file->m_temporary.clear();
}

bool CCompanionFolder::IsFreeFor(const QByteArray& name, QString* reason) const {
  struct stat status;
  if (fstatat(m_fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || Fail(reason, errno);
  if (S_ISREG(status.st_mode)) return true;
  if (reason) *reason = QFile::decodeName(name) + QStringLiteral(": ") + QString::fromLatin1(kNotPlain);
  return false;
}

bool CCompanionFolder::Flush(QString* reason) const {
  if (m_fd < 0) return Fail(reason, EBADF);
  return fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS || Fail(reason, errno);
}

QByteArray CCompanionFolder::UsesName() const {
  const QByteArray folder = QByteArray::number(m_pageDevice, 16) + '-' + QByteArray::number(m_pageInode, 16);
  const QByteArray name = kUsesPrefix + folder + '-' + m_pageName;
  if (name.size() <= kMaxFileName) return name;
  // Too long for a name of its own; the list says which page it is.
  return kUsesPrefix +
         QCryptographicHash::hash(folder + '/' + m_pageName, QCryptographicHash::Sha256).left(kKeyLength / 2).toHex();
}

QByteArray CCompanionFolder::OlderUsesName() const {
  const QByteArray name = kUsesPrefix + m_pageName;
  if (name.size() <= kMaxFileName) return name;
  return kUsesPrefix + QCryptographicHash::hash(m_pageName, QCryptographicHash::Sha256).left(kKeyLength / 2).toHex();
}

CCompanionFolder::ERead CCompanionFolder::ReadPlain(const QByteArray& name, qint64 most, QByteArray* text,
                                                    int* error) const {
  // Anyone who may write the folder may plant a link, a pipe or a device
  // under one of our names: only a plain file of a size of ours is read.
  const int fd = openat(m_fd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    if (errno == ENOENT) return ERead::Missing;
    return errno == ELOOP || errno == ENXIO || errno == EISDIR ? ERead::NotAList : ERead::Unreadable;
  }
  struct stat status;
  ERead result = ERead::Read;
  if (fstat(fd, &status) != 0) {
    *error = errno;
    result = ERead::Unreadable;
  } else if (!S_ISREG(status.st_mode)) {
    result = ERead::NotAList;
  } else if (status.st_size > most || !ReadAll(fd, most, text)) {
    *error = status.st_size > most ? EFBIG : errno;
    result = ERead::Unreadable;
  }
  close(fd);
  return result;
}

bool CCompanionFolder::ReadOwnFile(const QByteArray& name, qint64 most, QByteArray* bytes) const {
  int error = 0;
  return ReadPlain(name, most, bytes, &error) == ERead::Read;
}

CCompanionFolder::ERead CCompanionFolder::ReadUses(const QByteArray& name, SUses* uses, int* error) const {
  QByteArray text;
  const ERead result = ReadPlain(name, kMaxUsesSize, &text, error);
  if (result != ERead::Read) return result;
  *uses = ParseUses(text);
  return ERead::Read;
}

CCompanionFolder::SUses CCompanionFolder::ParseUses(const QByteArray& text) {
  SUses uses;
  bool bPage = false;
  for (const QByteArray& line : text.split('\n')) {
    if (line.startsWith(kPageLine) && !bPage) {
      bPage = true;
      uses.m_page = QByteArray::fromPercentEncoding(line.mid(static_cast<qsizetype>(sizeof kPageLine - 1)));
    } else if (line.startsWith(kFolderLine) && !uses.m_bFolder) {
      const QList<QByteArray> numbers = line.mid(static_cast<qsizetype>(sizeof kFolderLine - 1)).split(' ');
      bool bDevice = false;
      bool bInode = false;
      if (numbers.size() == 2) {
        uses.m_device = numbers[0].toULongLong(&bDevice);
        uses.m_inode = numbers[1].toULongLong(&bInode);
      }
      uses.m_bFolder = bDevice && bInode;
      if (!uses.m_bFolder) uses.m_device = uses.m_inode = 0;
    } else if (IsOwnName(line)) {
      uses.m_names.insert(line);
    }
  }
  return uses;
}

QByteArray CCompanionFolder::FormatUses(const SUses& uses) {
  // The page's name is percent-encoded: a file name may hold a line break.
  QByteArray text = kPageLine + uses.m_page.toPercentEncoding() + '\n';
  if (uses.m_bFolder)
    text += kFolderLine + QByteArray::number(uses.m_device) + ' ' + QByteArray::number(uses.m_inode) + '\n';
  for (const QByteArray& name : uses.m_names) text += name + '\n';
  return text;
}

bool CCompanionFolder::WriteUses(const std::set<QByteArray>& names, QString* reason) {
  const QByteArray text = FormatUses({m_pageName, true, m_pageDevice, m_pageInode, names});
  // A run that changed nothing writes nothing, its list included.
  const int existing = openat(m_fd, UsesName().constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (existing >= 0) {
    QByteArray current;
    struct stat status;
    const bool bSame = fstat(existing, &status) == 0 && S_ISREG(status.st_mode) &&
                       ReadAll(existing, text.size(), &current) && current == text;
    close(existing);
    if (bSame) return true;
  }
  CNewFile list(*this, kUsesTemporary);
  if (!list.IsOpen()) {
    if (reason) *reason = list.Reason();
    return false;
  }
  if (!WriteAll(list.Fd(), text)) return Fail(reason, errno);
  // Published only whole and on the disk: an empty list after a crash would
  // let the page's files go.
  return list.Publish(UsesName(), reason);
}

bool CCompanionFolder::RecordUses(const std::set<QByteArray>& used, QString* reason) {
  if (m_markerFd < 0) return Fail(reason, EBADF);
  std::set<QByteArray> names = used;
  for (const QByteArray& name : {UsesName(), OlderUsesName()}) {
    SUses uses;
    int error = 0;
    switch (ReadUses(name, &uses, &error)) {
      case ERead::Read:
        if (name == UsesName() || (!uses.m_bFolder && uses.m_page == m_pageName))
          names.insert(uses.m_names.begin(), uses.m_names.end());
        break;
      case ERead::Unreadable:
        return Fail(reason, error);
      case ERead::Missing:
      case ERead::NotAList:
        break;
    }
  }
  return WriteUses(names, reason) && Flush(reason);
}

bool CCompanionFolder::PageExists(const SUses& uses) const {
  const QByteArray& page = uses.m_page;
  if (page.isEmpty() || page == "." || page == ".." || page.contains('/')) return false;
  // A list copied along with its folder names a page that does not use it.
  if (FolderFor(page) != m_name) return false;
  // A page in another folder that reaches this one cannot be looked for
  // from here; its own runs keep its list.
  if (uses.m_bFolder && (uses.m_device != m_pageDevice || uses.m_inode != m_pageInode)) return true;
  struct stat status;
  // Only a page surely gone lets its files go.
  return fstatat(m_pageFolderFd, page.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
         (errno != ENOENT && errno != ENOTDIR);
}

int CCompanionFolder::Prune(const std::set<QByteArray>& used, QString* warning) { return Sweep(&used, warning); }

int CCompanionFolder::DropUses(QString* warning) { return Sweep(nullptr, warning); }

int CCompanionFolder::Sweep(const std::set<QByteArray>* used, QString* warning) {
  if (m_markerFd < 0) return 0;
  auto warn = [&](const QString& text) {
    if (warning && warning->isEmpty()) *warning = ReasonAt(text);
  };
  const QByteArray own = UsesName();
  const QByteArray older = OlderUsesName();
  QString why;
  // Should this fail, the list written before the page names more than the
  // page uses, never less.
  const bool bOwnWritten = used && WriteUses(*used, &why);
  if (used && !bOwnWritten) warn(QStringLiteral("the page's list could not be written: ") + why);
  if (!used) {
    for (const QByteArray& name : {own, older})
      if (unlinkat(m_fd, name.constData(), 0) != 0 && errno != ENOENT)
        warn(QFile::decodeName(name) + QStringLiteral(": ") + SystemReason(errno));
  }

  std::vector<std::pair<QByteArray, unsigned char>> names;
  if (!ListAll(&names)) {
    warn(SystemReason(errno));
    Close();
    return 0;
  }
  std::set<QByteArray> kept;
  if (used) kept = *used;
  std::vector<QByteArray> removed;
  for (const auto& [name, type] : names) {
    if (!name.startsWith(kUsesPrefix)) continue;
    SUses uses;
    int error = 0;
    const ERead read = ReadUses(name, &uses, &error);
    if (read == ERead::Missing || read == ERead::NotAList) continue;
    if (read == ERead::Unreadable) {
      // A list that cannot be read may name any file.
      warn(QStringLiteral("no file was removed, as a page's list could not be read: ") + QFile::decodeName(name) +
           QStringLiteral(": ") + SystemReason(error));
      Close();
      return 0;
    }
    // This page's list of the older form is replaced by the one just
    // written.
    if (name == older && name != own && !uses.m_bFolder && uses.m_page == m_pageName && (bOwnWritten || !used)) {
      removed.push_back(name);
      continue;
    }
    // A list that names no page is not one this program wrote: it is kept,
    // and so is every file it names.
    if (name != own && !uses.m_page.isEmpty() && !PageExists(uses)) {
      removed.push_back(name);
      continue;
    }
    kept.insert(uses.m_names.begin(), uses.m_names.end());
  }
  for (const auto& [name, type] : names) {
    if (!IsPlainFile(name, type)) continue;
    if ((IsOwnName(name) && kept.count(name) == 0) || IsLeftTemporary(name)) removed.push_back(name);
  }

  int count = 0;
  for (const QByteArray& name : removed) {
    if (unlinkat(m_fd, name.constData(), 0) == 0)
      ++count;
    else if (errno != ENOENT)
      warn(QFile::decodeName(name) + QStringLiteral(": ") + SystemReason(errno));
  }
  Close();
  return count;
}
