/*
 * Opens a long path as a chain of openat calls, each piece cut at a slash and held only until the
 * next is open. CLongPathParent uses this walk for the part before the last slash and keeps the
 * last name.
 */
#include "platform/LongPath.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int CLongPath::OpenAt(int base, const QByteArray& path, qsizetype from, int flags) {
  const char* rest = path.constData() + from;
  qsizetype left = path.size() - from;
  int folder = base;
  // PATH_MAX counts the closing null, so a piece has at most PATH_MAX - 1 bytes. With 4096, a path
  // of 5000 bytes and the last usable slash at 4090, the first piece takes 4090 and 909 remain
  // after the slash.
  while (left >= PATH_MAX) {
    qsizetype cut = PATH_MAX - 1;
    while (cut > 0 && rest[cut] != '/') --cut;
    if (cut == 0) {
      if (folder != base) close(folder);
      errno = ENAMETOOLONG;
      return -1;
    }
    const int next = openat(folder, QByteArray(rest, cut).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    if (folder != base) close(folder);
    if (next < 0) {
      errno = error;
      return -1;
    }
    folder = next;
    rest += cut;
    left -= cut;
    // What follows a piece is relative to it, never absolute.
    while (left > 0 && *rest == '/') ++rest, --left;
  }
  const int result = openat(folder, left > 0 ? QByteArray(rest, left).constData() : ".", flags);
  const int error = errno;
  if (folder != base) close(folder);
  errno = error;
  return result;
}

CLongPathParent::CLongPathParent(const QByteArray& path) : m_fd(AT_FDCWD) {
  const void* found = memrchr(path.constData(), '/', static_cast<size_t>(path.size()));
  const qsizetype slash = found ? static_cast<const char*>(found) - path.constData() : -1;
  if (path.size() < PATH_MAX || slash <= 0) {
    m_name = path;
    return;
  }
  m_name = path.mid(slash + 1);
  m_fd = CLongPath::OpenAt(AT_FDCWD, path.left(slash), 0, O_PATH | O_DIRECTORY | O_CLOEXEC);
  m_bOpen = m_fd >= 0;
}

CLongPathParent::~CLongPathParent() {
  // AT_FDCWD is negative too, so only a folder opened here is closed.
  if (m_fd >= 0) close(m_fd);
}
