#include "output/CompanionFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace {

bool Fail(QString* reason, int error) {
  if (reason) *reason = SystemReason(error);
  return false;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSuffixChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z'); }

constexpr int kKeyLength = 32;
// Long enough for a second part, as in "poster.jpg".
constexpr int kMaxSuffix = 12;
constexpr int kMaxSide = 99999;
constexpr char kTemporaryMark[] = ".part-";
constexpr char kCompanionPart[] = "poster.";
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

// mkdir -p: the page's own folder may not exist before the page is written.
bool MakeFolders(const QByteArray& path, QString* reason) {
  for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
    const QByteArray prefix = path.left(slash);
    if (mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST) return Fail(reason, errno);
  }
  if (mkdir(path.constData(), 0777) != 0 && errno != EEXIST) return Fail(reason, errno);
  struct stat status;
  if (stat(path.constData(), &status) != 0) return Fail(reason, errno);
  if (!S_ISDIR(status.st_mode)) return Fail(reason, ENOTDIR);
  return true;
}

bool WriteAll(int fd, const QByteArray& data) {
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t written = write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    done += written;
  }
  return true;
}

bool ReadAll(int fd, QByteArray* data) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    data->append(buffer, got);
  }
}

}  // namespace

CCompanionFolder::CCompanionFolder(const QByteArray& pagePath) : m_path(FolderFor(pagePath)) {
  const qsizetype slash = pagePath.lastIndexOf('/');
  m_pageFolder = pagePath.left(slash + 1);
  m_pageName = pagePath.mid(slash + 1);
}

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
  struct statx status;
  if (statx(AT_FDCWD, sourcePath.constData(), 0, STATX_SIZE | STATX_MTIME, &status) != 0) return false;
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
  if (inner >= 0 && (suffix.left(inner + 1) != kCompanionPart || inner + 1 == suffix.size())) return false;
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

QString CCompanionFolder::ReasonAt(const QString& reason) const {
  return QFile::decodeName(m_path) + QStringLiteral(": ") + reason;
}

bool CCompanionFolder::HoldsMarker() const {
  struct stat status;
  return lstat(PathOf(kMarkerName).constData(), &status) == 0;
}

bool CCompanionFolder::IsEmptyFolder(QString* reason) const {
  DIR* folder = opendir(m_path.constData());
  if (!folder) return Fail(reason, errno);
  bool bEmpty = true;
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bEmpty = false;
    break;
  }
  closedir(folder);
  if (!bEmpty && reason) *reason = QString::fromLatin1(kNotOurs);
  return bEmpty;
}

bool CCompanionFolder::Prepare(QString* reason) {
  if (!MakeFolders(m_path, reason)) return false;
  if (HoldsMarker()) return true;
  // A folder of this name may be a browser's, saved with its page, or the
  // user's own; its files would be pruned as ours. Only an empty one is
  // taken.
  if (!IsEmptyFolder(reason)) return false;
  const QByteArray marker = PathOf(kMarkerName);
  const int fd = open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    return Fail(reason, errno);
  }
  static const char kText[] =
      "This folder holds the thumbnails and copies of a page made by pemtar.\n"
      "Files are made and removed here as the page is made again.\n";
  const ssize_t length = static_cast<ssize_t>(sizeof kText - 1);
  const ssize_t written = write(fd, kText, sizeof kText - 1);
  const int writeError = written < 0 ? errno : ENOSPC;
  const bool bClosed = close(fd) == 0;
  if (written != length || !bClosed) {
    const int error = written != length ? writeError : errno;
    unlink(marker.constData());
    return Fail(reason, error);
  }
  return true;
}

bool CCompanionFolder::ListDerived(std::vector<QByteArray>* names) const {
  DIR* folder = opendir(m_path.constData());
  if (!folder) return false;
  while (const dirent* entry = readdir(folder)) {
    const QByteArray name(entry->d_name);
    if (ParseDerivedName(name, nullptr)) names->push_back(name);
  }
  closedir(folder);
  return true;
}

QByteArray CCompanionFolder::TemporaryNameFor(const QByteArray& name) const {
  // The number is drawn at random, so no one can plant a file at the name
  // before it is made.
  quint64 random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<quint64> counter{0};
    random = ++counter;
  }
  return '.' + name + kTemporaryMark + QByteArray::number(getpid()) + '-' + QByteArray::number(random);
}

bool CCompanionFolder::IsLeftTemporary(const QByteArray& name) {
  if (!name.startsWith('.')) return false;
  const qsizetype mark = name.indexOf(kTemporaryMark);
  if (mark < 0) return false;
  const QByteArray made = name.mid(1, mark - 1);
  if (made != kUsesTemporary && !ParseDerivedName(made, nullptr)) return false;
  const QByteArray tail = name.mid(mark + static_cast<qsizetype>(sizeof kTemporaryMark - 1));
  const qsizetype dash = tail.indexOf('-');
  if (dash <= 0 || dash + 1 == tail.size()) return false;
  for (qsizetype i = 0; i < tail.size(); ++i)
    if (i != dash && !IsDigit(tail[i])) return false;
  return true;
}

bool CCompanionFolder::Create(const QByteArray& name, SNewFile* file, QString* reason) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QByteArray temporary = TemporaryNameFor(name);
    const int fd = open(PathOf(temporary).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file->m_fd = fd;
      file->m_temporary = temporary;
      return true;
    }
    if (errno != EEXIST) return Fail(reason, errno);
  }
  return Fail(reason, EEXIST);
}

bool CCompanionFolder::Publish(SNewFile* file, const QByteArray& name, QString* reason) {
  // On the disk before it has its name: after a crash a name never stands
  // for an empty file, which every later run would take as made.
  const bool bSynced = fdatasync(file->m_fd) == 0 || errno == EINVAL || errno == EROFS;
  int error = errno;
  bool bDone = bSynced && close(file->m_fd) == 0;
  if (bSynced && !bDone) error = errno;
  if (!bSynced) close(file->m_fd);
  file->m_fd = -1;
  if (bDone && rename(PathOf(file->m_temporary).constData(), PathOf(name).constData()) != 0) {
    error = errno;
    bDone = false;
  }
  if (!bDone) unlink(PathOf(file->m_temporary).constData());
  file->m_temporary.clear();
  return bDone || Fail(reason, error);
}

void CCompanionFolder::Discard(SNewFile* file) {
  if (file->m_fd >= 0) close(file->m_fd);
  file->m_fd = -1;
  if (!file->m_temporary.isEmpty()) unlink(PathOf(file->m_temporary).constData());
  file->m_temporary.clear();
}

bool CCompanionFolder::Flush(QString* reason) const {
  const int fd = open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(reason, errno);
  const bool bSynced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  const int error = errno;
  close(fd);
  return bSynced || Fail(reason, error);
}

QByteArray CCompanionFolder::UsesName() const {
  const QByteArray name = kUsesPrefix + m_pageName;
  if (name.size() <= kMaxFileName) return name;
  // Too long for a name of its own; the list says which page it is.
  return kUsesPrefix + QCryptographicHash::hash(m_pageName, QCryptographicHash::Sha256).left(kKeyLength / 2).toHex();
}

bool CCompanionFolder::ReadUses(const QByteArray& name, SUses* uses, int* error) const {
  const int fd = open(PathOf(name).constData(), O_RDONLY | O_CLOEXEC);
  QByteArray text;
  const bool bRead = fd >= 0 && ReadAll(fd, &text);
  *error = errno;
  if (fd >= 0) close(fd);
  if (!bRead) return false;
  const QList<QByteArray> lines = text.split('\n');
  for (const QByteArray& line : lines) {
    if (line.startsWith(kPageLine) && uses->m_page.isEmpty())
      uses->m_page = QByteArray::fromPercentEncoding(line.mid(static_cast<qsizetype>(sizeof kPageLine - 1)));
    else if (ParseDerivedName(line, nullptr))
      uses->m_names.insert(line);
  }
  return true;
}

bool CCompanionFolder::WriteUses(const std::set<QByteArray>& names, QString* reason) {
  // The page's name is percent-encoded: a file name may hold a line break.
  QByteArray text = kPageLine + m_pageName.toPercentEncoding() + '\n';
  for (const QByteArray& name : names) text += name + '\n';
  // A run that changed nothing writes nothing, its list included.
  const int existing = open(PathOf(UsesName()).constData(), O_RDONLY | O_CLOEXEC);
  if (existing >= 0) {
    QByteArray current;
    const bool bSame = ReadAll(existing, &current) && current == text;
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
  SUses uses;
  int error = 0;
  if (!ReadUses(UsesName(), &uses, &error) && error != ENOENT) return Fail(reason, error);
  uses.m_names.insert(used.begin(), used.end());
  return WriteUses(uses.m_names, reason) && Flush(reason);
}

bool CCompanionFolder::PageExists(const QByteArray& page) const {
  if (page.isEmpty() || page == "." || page == ".." || page.contains('/')) return false;
  // A list copied along with its folder names a page that does not use it.
  const QByteArray pagePath = m_pageFolder + page;
  if (FolderFor(pagePath) != m_path) return false;
  struct stat status;
  // Only a page surely gone lets its files go.
  return lstat(pagePath.constData(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

int CCompanionFolder::Prune(const std::set<QByteArray>& used) {
  if (!HoldsMarker()) return 0;
  // Should this fail, the list written before the page names more than the
  // page uses, never less.
  WriteUses(used, nullptr);

  DIR* folder = opendir(m_path.constData());
  if (!folder) return 0;
  std::vector<QByteArray> names;
  while (const dirent* entry = readdir(folder)) names.emplace_back(entry->d_name);
  closedir(folder);

  const QByteArray own = UsesName();
  std::set<QByteArray> kept = used;
  std::vector<QByteArray> removed;
  for (const QByteArray& name : names) {
    if (!name.startsWith(kUsesPrefix)) continue;
    SUses uses;
    int error = 0;
    if (!ReadUses(name, &uses, &error)) {
      if (error == EISDIR) continue;
      // A list that cannot be read may name any file.
      return 0;
    }
    // A list that names no page is not one this program wrote: it is kept,
    // and so is every file it names.
    if (name != own && !uses.m_page.isEmpty() && !PageExists(uses.m_page)) {
      removed.push_back(name);
      continue;
    }
    kept.insert(uses.m_names.begin(), uses.m_names.end());
  }
  for (const QByteArray& name : names)
    if ((ParseDerivedName(name, nullptr) && kept.count(name) == 0) || IsLeftTemporary(name)) removed.push_back(name);

  int count = 0;
  for (const QByteArray& name : removed)
    if (unlink(PathOf(name).constData()) == 0) ++count;
  return count;
}
