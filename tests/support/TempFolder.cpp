/*
 * Builds files, folders and links below a temporary directory and reads them back, largely through
 * system calls on raw bytes, so names need not be valid text. The makers turn a relative path into
 * a full one, create its parents, make their own system calls and return the path. A failure there
 * throws through Fail, which stops a test at its setup instead of letting it run on with something
 * missing.
 */
#include "TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

void Fail(const std::string& what, const QByteArray& path) {
  throw std::runtime_error(what + " failed for " + path.toStdString());
}

void MakeParents(const QByteArray& path) {
  // Starting at 1 skips the leading slash: /a/b/c makes /a, then /a/b, and leaves c to the caller.
  // The results are ignored because folders that exist already fail with EEXIST; a real failure
  // shows in the caller's next step.
  for (int i = 1; i < path.size(); ++i) {
    if (path[i] == '/') ::mkdir(path.left(i).constData(), 0755);
  }
}

}  // namespace

CTempFolder::CTempFolder() : m_path(QFile::encodeName(m_dir.path())) {
  if (!m_dir.isValid()) Fail("QTemporaryDir", m_path);
}

QByteArray CTempFolder::PathOf(const QByteArray& relative) const { return m_path + '/' + relative; }

QByteArray CTempFolder::WriteFile(const QByteArray& relative, const QByteArray& content) const {
  const QByteArray path = PathOf(relative);
  MakeParents(path);
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("open", path);
  // A short write counts as a failure too. The throw waits until the descriptor is closed, so it
  // does not leak.
  const bool written = ::write(fd, content.constData(), content.size()) == content.size();
  ::close(fd);
  if (!written) Fail("write", path);
  return path;
}

QByteArray CTempFolder::MakeFolder(const QByteArray& relative) const {
  const QByteArray path = PathOf(relative);
  MakeParents(path);
  if (::mkdir(path.constData(), 0755) != 0) Fail("mkdir", path);
  return path;
}

QByteArray CTempFolder::MakeLink(const QByteArray& relative, const QByteArray& target) const {
  const QByteArray path = PathOf(relative);
  MakeParents(path);
  if (::symlink(target.constData(), path.constData()) != 0) Fail("symlink", path);
  return path;
}

QByteArray CTempFolder::ReadFile(const QByteArray& path) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

void CTempFolder::SetWriteTime(const QByteArray& path, std::time_t seconds) {
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimes(path.constData(), times) != 0) Fail("utimes", path);
}

std::vector<QByteArray> CTempFolder::ReaddirNames(const QByteArray& folder) {
  std::vector<QByteArray> names;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) Fail("opendir", folder);
  while (const struct dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::vector<QByteArray> CTempFolder::SortedNames(const QByteArray& folder) {
  std::vector<QByteArray> names = ReaddirNames(folder);
  std::sort(names.begin(), names.end());
  return names;
}

QByteArray CTempFolder::PathOfDescriptor(int fd) {
  char path[4096];
  const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
  const ssize_t length = readlink(link.constData(), path, sizeof path);
  // readlink adds no terminating zero, so the string is bounded by the length it returns.
  return length > 0 ? QByteArray(path, length) : QByteArray();
}
