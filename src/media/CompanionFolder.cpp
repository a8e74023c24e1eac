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
#include <algorithm>
#include <limits>
#include <optional>

#include "platform/DescriptorIo.h"
#include "platform/LongPath.h"
#include "platform/ProgressWindow.h"
#include "platform/SystemReason.h"
#include "platform/TrustedPath.h"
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
constexpr char kCompanionLine[] = "companion ";

// A device and an inode, in decimal, apart by a space.
bool ParseIds(const QByteArray& text, quint64* device, quint64* inode) {
  const QList<QByteArray> numbers = text.split(' ');
  bool bDevice = false;
  bool bInode = false;
  if (numbers.size() == 2) {
    *device = numbers[0].toULongLong(&bDevice);
    *inode = numbers[1].toULongLong(&bInode);
  }
  if (bDevice && bInode) return true;
  *device = *inode = 0;
  return false;
}
// How often a run looks again at a folder another run holds.
constexpr useconds_t kWaitStep = 50000;
// Rounds of opening a folder that other runs keep removing or replacing.
constexpr int kOpenRounds = 64;

std::atomic<CCompanionFolder::FOpenHook> g_openHook{nullptr};
std::atomic<void*> g_openHookContext{nullptr};

void AtOpenMoment(CCompanionFolder::EOpenMoment moment) {
  if (const CCompanionFolder::FOpenHook hook = g_openHook.load()) hook(moment, g_openHookContext.load());
}

}  // namespace

void CCompanionFolder::SetOpenHook(FOpenHook hook, void* context) {
  g_openHookContext.store(context);
  g_openHook.store(hook);
}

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
constexpr qint64 kMaxPageNumber = 99999999;
constexpr qint64 kMaxGeneration = 999999999999;

bool IsPageSuffix(const QByteArray& suffix) {
  if (suffix.isEmpty() || suffix.size() > kMaxSuffix) return false;
  for (char c : suffix)
    if (!IsDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return false;
  return true;
}

}  // namespace

namespace {

constexpr char kSetPage[] = ".page-";
constexpr char kSetGeneration[] = ".g";

// Digits of a number from `least` to `most`, no leading zero.
bool ParseNumber(const QByteArray& digits, qint64 least, qint64 most, qint64* value) {
  if (digits.isEmpty() || digits.size() > 12 || digits.startsWith('0')) return false;
  for (char c : digits)
    if (!IsDigit(c)) return false;
  *value = digits.toLongLong();
  return *value >= least && *value <= most;
}

}  // namespace

QByteArray CCompanionFolder::SetOf(const QByteArray& pagePath) {
  const QByteArray name = pagePath.mid(pagePath.lastIndexOf('/') + 1);
  // Room for the rest of a page's name, whatever its number and generation.
  if (name.size() + 48 <= kMaxFileName) return name;
  return QCryptographicHash::hash(name, QCryptographicHash::Sha256).left(kKeyLength / 2).toHex();
}

QByteArray CCompanionFolder::PageName(int number, qint64 generation, const QByteArray& pagePath) {
  const QByteArray name = pagePath.mid(pagePath.lastIndexOf('/') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  // The pages open in a browser as the first one does, so they share its
  // extension.
  QByteArray suffix = dot > 0 ? name.mid(dot + 1) : QByteArray();
  if (!IsPageSuffix(suffix)) suffix = kPageSuffix;
  return SetOf(pagePath) + kSetPage + QByteArray::number(number) + kSetGeneration + QByteArray::number(generation) +
         '.' + suffix;
}

bool CCompanionFolder::ParsePageName(const QByteArray& name, SPageName* parts) {
  SPageName found;
  const qsizetype dot = name.lastIndexOf('.');
  if (dot <= 0 || !IsPageSuffix(name.mid(dot + 1))) return false;
  const qsizetype page = name.lastIndexOf(kSetPage, dot);
  if (page < 0) {
    // The form of earlier sets, named after no page: page-2.htm.
    if (!name.startsWith(kPagePrefix)) return false;
    const qsizetype start = static_cast<qsizetype>(sizeof kPagePrefix - 1);
    if (name.indexOf('.', start) != dot || !ParseNumber(name.mid(start, dot - start), 2, kMaxPageNumber, &found.m_number))
      return false;
    if (parts) *parts = found;
    return true;
  }
  if (page == 0) return false;
  const qsizetype start = page + static_cast<qsizetype>(sizeof kSetPage - 1);
  const qsizetype generation = name.indexOf(kSetGeneration, start);
  if (generation < 0 || generation >= dot) return false;
  const qsizetype generationStart = generation + static_cast<qsizetype>(sizeof kSetGeneration - 1);
  if (!ParseNumber(name.mid(start, generation - start), 2, kMaxPageNumber, &found.m_number) ||
      !ParseNumber(name.mid(generationStart, dot - generationStart), 1, kMaxGeneration, &found.m_generation))
    return false;
  found.m_set = name.left(page);
  if (parts) *parts = found;
  return true;
}

qint64 CCompanionFolder::NextGeneration(const QByteArray& pagePath) const {
  // Every page of the set's that is named here is looked at, so a new
  // generation takes no name in use.
  std::vector<std::pair<QByteArray, unsigned char>> names;
  qint64 last = 0;
  const QByteArray set = SetOf(pagePath);
  const QByteArray albumSet = AlbumSetOf(pagePath);
  if (!ListAll(&names)) return 1;
  for (const auto& [name, type] : names) {
    SPageName parts;
    if (ParsePageName(name, &parts) && parts.m_set == set) last = std::max(last, parts.m_generation);
    if (ParseAlbumPageName(name, nullptr, nullptr, &parts) && parts.m_set == albumSet)
      last = std::max(last, parts.m_generation);
  }
  return last < kMaxGeneration ? last + 1 : 1;
}

namespace {

constexpr char kAlbumPrefix[] = "album-";
constexpr char kSetAlbum[] = ".album-";

}  // namespace

QByteArray CCompanionFolder::AlbumSetOf(const QByteArray& pagePath) {
  const QByteArray set = SetOf(pagePath);
  // Room for the key, the number, the generation and the extension.
  if (set.size() + 72 <= kMaxFileName) return set;
  return QCryptographicHash::hash(pagePath.mid(pagePath.lastIndexOf('/') + 1), QCryptographicHash::Sha256)
      .left(kKeyLength / 2)
      .toHex();
}

QByteArray CCompanionFolder::AlbumPageName(const QByteArray& key, int number, qint64 generation,
                                           const QByteArray& pagePath) {
  const QByteArray page = PageName(2, 1, pagePath);
  const QByteArray suffix = page.mid(page.lastIndexOf('.'));
  QByteArray name = AlbumSetOf(pagePath) + kSetAlbum + key;
  if (number > 1) name += '-' + QByteArray::number(number);
  return name + kSetGeneration + QByteArray::number(generation) + suffix;
}

namespace {

// KEY or KEY-N, N from 2 on.
bool ParseAlbumStem(const QByteArray& stem, QByteArray* key, qint64* number) {
  const qsizetype dash = stem.indexOf('-');
  const QByteArray hex = dash < 0 ? stem : stem.left(dash);
  if (hex.size() != CCompanionFolder::kAlbumKeyDigits) return false;
  for (char c : hex)
    if (!IsHexDigit(c)) return false;
  *number = 1;
  if (dash >= 0 && !ParseNumber(stem.mid(dash + 1), 2, kMaxPageNumber, number)) return false;
  *key = hex;
  return true;
}

}  // namespace

bool CCompanionFolder::ParseAlbumPageName(const QByteArray& name, QByteArray* key, int* number, SPageName* parts) {
  const qsizetype dot = name.lastIndexOf('.');
  if (dot <= 0 || !IsPageSuffix(name.mid(dot + 1))) return false;
  QByteArray hex;
  qint64 value = 1;
  SPageName found;
  if (name.startsWith(kAlbumPrefix) && name.indexOf('.') == dot) {
    // The earlier form: album-KEY[-N].htm.
    const qsizetype start = static_cast<qsizetype>(sizeof kAlbumPrefix - 1);
    if (!ParseAlbumStem(name.mid(start, dot - start), &hex, &value)) return false;
  } else {
    // Taken apart from the end, so a set's name may hold anything.
    const qsizetype generation = name.lastIndexOf(kSetGeneration, dot);
    const qsizetype album = generation > 0 ? name.lastIndexOf(kSetAlbum, generation) : -1;
    if (album <= 0) return false;
    const qsizetype generationStart = generation + static_cast<qsizetype>(sizeof kSetGeneration - 1);
    const qsizetype start = album + static_cast<qsizetype>(sizeof kSetAlbum - 1);
    if (!ParseNumber(name.mid(generationStart, dot - generationStart), 1, kMaxGeneration, &found.m_generation) ||
        !ParseAlbumStem(name.mid(start, generation - start), &hex, &value))
      return false;
    found.m_set = name.left(album);
  }
  found.m_number = value;
  if (key) *key = hex;
  if (number) *number = static_cast<int>(value);
  if (parts) *parts = found;
  return true;
}

bool CCompanionFolder::IsOwnName(const QByteArray& name) {
  return ParseDerivedName(name, nullptr) || ParsePageName(name, nullptr) || ParseAlbumPageName(name);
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
  // The page's own path is walked as the page's is: through links this user
  // or root owns, and no other.
  const int fd = CTrustedPath::OpenFolder(m_pageFolder, bCreate, reason);
  if (fd < 0) return false;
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

namespace {

constexpr char kMarkerText[] =
    "This folder holds the thumbnails and copies of a page made by pemtar.\n"
    "Files are made and removed here as the page is made again.\n";

// The marker is what runs lock, and anyone who may open a file may lock it:
// only those who may write the folder may open it, for writing only.
mode_t MarkerModeFor(const struct stat& folder) { return 0600 | (folder.st_mode & 0022); }

bool IsMarkerMode(const struct stat& marker, const struct stat& folder) {
  return (marker.st_mode & 07777) == MarkerModeFor(folder);
}

// A new marker of the mode above, under a hidden name; -1 with errno.
int MakeMarker(int folderFd, const struct stat& folder, const QByteArray& name) {
  const CMakingName making;
  if (!making.IsOpen()) return -1;
  const int fd = openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // Set whatever the umask: a group that may write the folder may lock it.
  if (fchmod(fd, MarkerModeFor(folder)) != 0 || !WriteAll(fd, QByteArray::fromRawData(kMarkerText, sizeof kMarkerText - 1))) {
    const int error = errno;
    close(fd);
    unlinkat(folderFd, name.constData(), 0);
    errno = error;
    return -1;
  }
  if ((folder.st_mode & 0020) && fchown(fd, static_cast<uid_t>(-1), folder.st_gid) != 0) {
    // Not a group of ours: the folder's owner and root may still lock it.
  }
  return fd;
}

}  // namespace

int CCompanionFolder::OpenMarker(bool bCreate, bool* bRetry, QString* reason) {
  *bRetry = false;
  struct stat folder;
  if (fstat(m_fd, &folder) != 0) {
    Fail(reason, errno);
    return -1;
  }
  // Looked at before it is opened: a pipe or a device planted as the
  // marker is never opened at all.
  struct stat status;
  if (fstatat(m_fd, kMarkerName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(status.st_mode)) {
      if (reason) *reason = QString::fromLatin1(kForgedMarker);
      return -1;
    }
    if (!IsMarkerMode(status, folder)) {
      // A marker that others may read, as earlier runs made it, is
      // replaced by one they may not; a run that locked the earlier one
      // finds it gone once it holds it, and looks again.
      const QByteArray temporary = TemporaryNameFor(kUsesTemporary);
      const int made = MakeMarker(m_fd, folder, temporary);
      if (made >= 0) {
        close(made);
        if (renameat(m_fd, temporary.constData(), m_fd, kMarkerName) != 0) unlinkat(m_fd, temporary.constData(), 0);
      }
    }
    const int fd = openat(m_fd, kMarkerName, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
      close(fd);
      if (reason) *reason = QString::fromLatin1(kForgedMarker);
      return -1;
    }
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) {
      if (reason) *reason = QString::fromLatin1(kForgedMarker);
      return -1;
    }
    *bRetry = errno == ENOENT;
    Fail(reason, errno);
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
    *bRetry = fstatat(m_fd, kMarkerName, &status, AT_SYMLINK_NOFOLLOW) == 0;
    return -1;
  }
  const int made = MakeMarker(m_fd, folder, kMarkerName);
  if (made < 0) {
    *bRetry = errno == EEXIST;
    Fail(reason, errno);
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
    // The folder made here is known to a stop before it can take it.
    std::optional<CMakingName> making;
    making.emplace();
    if (!making->IsOpen()) {
      Fail(reason, EINTR);
      Close();
      return refused;
    }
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
    AtOpenMoment(EOpenMoment::BeforeOpen);
    m_fd = openat(m_pageFolderFd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
      // A link put in its place since it was looked at.
      struct stat now;
      if (errno == ELOOP || (errno == ENOTDIR && fstatat(m_pageFolderFd, m_name.constData(), &now,
                                                         AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(now.st_mode))) {
        if (reason) *reason = QString::fromLatin1(kLinked);
      } else {
        Fail(reason, errno);
      }
      Close();
      return refused;
    }
    struct stat own;
    if (fstat(m_fd, &own) != 0) {
      Fail(reason, errno);
      Close();
      return refused;
    }
    m_device = static_cast<quint64>(own.st_dev);
    m_inode = static_cast<quint64>(own.st_ino);
    m_bListElsewhere = false;
    if (bMade) {
      // Until it holds something of the page's, a stop signal takes it back.
      CUnfinishedFiles::AddFolder(m_pageFolderFd, m_name, m_fd, kMarkerName);
      m_bMadeFolder = true;
    }
    making.reset();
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
      if (!bStatusShown) progress->ShowWait(QString::fromUtf8(kWaitingStatus), ReasonAt(QString::fromLatin1(kWaiting)));
      bStatusShown = true;
      if (progress->PollCancel()) {
        Close();
        return EOpen::Cancelled;
      }
      usleep(kWaitStep);
    }
    AtOpenMoment(EOpenMoment::AfterLock);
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
    // finds its name, and one taken already lets none be made.
    const CMakingName making;
    if (!making.IsOpen()) return Fail(reason, EINTR);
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

bool CCompanionFolder::IsUnused(const QByteArray& name, bool bMayReplace, QString* reason) const {
  struct stat status;
  if (fstatat(m_fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT || Fail(reason, errno);
  if (bMayReplace && S_ISREG(status.st_mode)) return true;
  if (reason)
    *reason = QFile::decodeName(name) + QStringLiteral(": ") +
              QString::fromLatin1(S_ISREG(status.st_mode) ? kTaken : kNotPlain);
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

CCompanionFolder::ERead CCompanionFolder::ReadPlain(const QByteArray& name, qint64 most, QByteArray* text, int* error,
                                                    bool* bWhole) const {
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
  const qint64 left = m_readBudget - m_read;
  if (fstat(fd, &status) != 0) {
    *error = errno;
    result = ERead::Unreadable;
  } else if (!S_ISREG(status.st_mode)) {
    result = ERead::NotAList;
  } else if (!bWhole && status.st_size > most) {
    *error = EFBIG;
    result = ERead::Unreadable;
  } else if ((bWhole ? std::min<qint64>(most, status.st_size) : status.st_size) > left) {
    result = ERead::OverBudget;
    if (m_budgetWarning.isEmpty())
      m_budgetWarning = ReasonAt(QFile::decodeName(name) +
                                 QStringLiteral(": skipped, as the folder holds more lists and facts than a run reads"));
  } else if (bWhole) {
    *text = ReadUpTo(fd, most);
    *bWhole = text->size() < most;
    // A line cut short might say anything.
    if (!*bWhole) text->truncate(text->lastIndexOf('\n') + 1);
  } else if (!ReadAll(fd, std::min(most, left), text)) {
    // Also a file that grew past what may be read since it was looked at.
    *error = errno;
    result = ERead::Unreadable;
  }
  close(fd);
  if (result == ERead::Read) m_read += text->size();
  return result;
}

void CCompanionFolder::SetReadBudget(size_t entries) {
  m_readBudget = kBaseReadBudget + kReadBudgetPerEntry * static_cast<qint64>(entries);
  m_read = 0;
  m_budgetWarning.clear();
}

std::set<QByteArray> CCompanionFolder::OwnUses() const {
  std::set<QByteArray> names;
  for (const QByteArray& name : {UsesName(), OlderUsesName()}) {
    SUses uses;
    int error = 0;
    if (ReadUses(name, &uses, &error) == ERead::Read && (name == UsesName() || (!uses.m_bFolder && uses.m_page == m_pageName)))
      names.insert(uses.m_names.begin(), uses.m_names.end());
  }
  return names;
}

bool CCompanionFolder::ReadOwnFile(const QByteArray& name, qint64 most, QByteArray* bytes) const {
  int error = 0;
  return ReadPlain(name, most, bytes, &error) == ERead::Read;
}

int CCompanionFolder::OpenOwnFile(const QByteArray& name) const {
  if (m_fd < 0) return -1;
  const int fd = openat(m_fd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
  close(fd);
  return -1;
}

CCompanionFolder::ERead CCompanionFolder::ReadUses(const QByteArray& name, SUses* uses, int* error, bool* bWhole) const {
  QByteArray text;
  const ERead result = ReadPlain(name, bWhole ? kUsesHead : kMaxUsesSize, &text, error, bWhole);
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
      uses.m_bFolder = ParseIds(line.mid(static_cast<qsizetype>(sizeof kFolderLine - 1)), &uses.m_device, &uses.m_inode);
    } else if (line.startsWith(kCompanionLine) && !uses.m_bCompanion) {
      uses.m_bCompanion = ParseIds(line.mid(static_cast<qsizetype>(sizeof kCompanionLine - 1)), &uses.m_companionDevice,
                                   &uses.m_companionInode);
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
  if (uses.m_bCompanion)
    text += kCompanionLine + QByteArray::number(uses.m_companionDevice) + ' ' +
            QByteArray::number(uses.m_companionInode) + '\n';
  for (const QByteArray& name : uses.m_names) text += name + '\n';
  return text;
}

bool CCompanionFolder::WriteUses(const std::set<QByteArray>& names, QString* reason) {
  const QByteArray text = FormatUses({m_pageName, true, m_pageDevice, m_pageInode, true, m_device, m_inode, names});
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
        if (name == UsesName()) m_bListElsewhere = IsMadeElsewhere(uses);
        if (name == UsesName() || (!uses.m_bFolder && uses.m_page == m_pageName))
          names.insert(uses.m_names.begin(), uses.m_names.end());
        break;
      case ERead::Unreadable:
        return Fail(reason, error);
      case ERead::OverBudget:
        // Larger than a list of any page of this one's size: it is written
        // afresh.
      case ERead::Missing:
      case ERead::NotAList:
        break;
    }
  }
  return WriteUses(names, reason) && Flush(reason);
}

bool CCompanionFolder::IsMadeElsewhere(const SUses& uses) const {
  return uses.m_bCompanion && (uses.m_companionDevice != m_device || uses.m_companionInode != m_inode);
}

bool CCompanionFolder::IsListOfAGonePage(const SUses& uses) const {
  const QByteArray& page = uses.m_page;
  if (page.isEmpty() || page == "." || page == ".." || page.contains('/')) return false;
  // A list brought here with its folder, renamed, swapped or copied, is
  // another folder's: its page may well stand beside that folder.
  if (FolderFor(page) != m_name || IsMadeElsewhere(uses)) return false;
  // A page in another folder that reaches this one cannot be looked for
  // from here; its own runs keep its list.
  if (uses.m_bFolder && (uses.m_device != m_pageDevice || uses.m_inode != m_pageInode)) return false;
  struct stat status;
  // Only a page surely gone lets its files go.
  return fstatat(m_pageFolderFd, page.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
         (errno == ENOENT || errno == ENOTDIR);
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
    // What the page's list says of its folder, before it goes.
    SUses uses;
    int error = 0;
    m_bListElsewhere = ReadUses(own, &uses, &error) == ERead::Read && IsMadeElsewhere(uses);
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
    // The page's own names are `used`, just written, or the list has just
    // gone.
    if (name == own && (bOwnWritten || !used)) continue;
    SUses uses;
    int error = 0;
    // The head says whose list it is, so a gone page's goes unread, however
    // large; it says so for sure once it holds the lines of both folders.
    bool bWhole = false;
    ERead read = ReadUses(name, &uses, &error, &bWhole);
    if (read == ERead::Read && !bWhole && !(uses.m_bFolder && uses.m_bCompanion)) {
      read = ReadUses(name, &uses, &error);
      bWhole = true;
    }
    // Decided on the head where it can be, else on the whole list.
    for (int pass = 0; pass < 2; ++pass) {
      if (read == ERead::Missing || read == ERead::NotAList) break;
      if (read == ERead::OverBudget) {
        warn(QStringLiteral("no file was removed, as the folder holds more lists than a run reads: ") +
             QFile::decodeName(name));
        Close();
        return 0;
      }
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
        break;
      }
      // A list that names no page is not one this program wrote: it is
      // kept, and so is every file it names.
      if (name != own && IsListOfAGonePage(uses)) {
        removed.push_back(name);
        break;
      }
      if (bWhole) {
        kept.insert(uses.m_names.begin(), uses.m_names.end());
        break;
      }
      read = ReadUses(name, &uses, &error);
      bWhole = true;
    }
  }
  for (const auto& [name, type] : names) {
    if (!IsPlainFile(name, type)) continue;
    if ((IsOwnName(name) && kept.count(name) == 0) || IsLeftTemporary(name)) removed.push_back(name);
  }

  if (m_bListElsewhere) {
    warn(QStringLiteral("no file was removed, as the page's list was made in another folder"));
    Close();
    return 0;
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
