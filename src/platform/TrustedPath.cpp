/*
 * Resolves a path name by name from "/" or the working directory, holding a descriptor on the
 * folder reached and a queue of names still to walk. A link's text is split and put in front of
 * that queue, so its names are checked like those of the path itself. OpenFolder and OpenParent
 * run the same walk with different ends: the first opens the last name too, the second hands it
 * back unopened. A descriptor returned is the caller's to close.
 */
#include "platform/TrustedPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <climits>
#include <deque>

#include "platform/SystemReason.h"

namespace {

// The kernel's own limit of links in one lookup; a name that changes under
// the walk is looked at again as often.
constexpr int kMaxHops = 40;

bool IsTrusted(const struct stat& link) { return link.st_uid == geteuid() || link.st_uid == 0; }

// The error comes in as a value, taken from errno before close can change it.
int Failed(int fd, QString* reason, int error) {
  if (fd >= 0) close(fd);
  return Fail(reason, error, -1);
}

class CWalk {
 public:
  CWalk(const QByteArray& path, bool bParent, bool bCreate) : m_bParent(bParent), m_bCreate(bCreate) {
    m_fd = open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    m_shown = path.startsWith('/') ? QByteArray("/") : QByteArray();
    Push(path);
  }

  int Run(QByteArray* last, QString* reason) {
    if (m_fd < 0) return Failed(-1, reason, errno);
    if (m_bParent && m_parts.empty()) return Failed(m_fd, reason, EISDIR);
    int hops = 0;
    while (!m_parts.empty()) {
      const QByteArray part = m_parts.front();
      m_parts.pop_front();
      const bool bLast = m_parts.empty();
      const QByteArray here = m_shown + (m_shown.isEmpty() || m_shown.endsWith('/') ? "" : "/") + part;
      struct stat status;
      const bool bExists = fstatat(m_fd, part.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
      if (!bExists && errno != ENOENT) return Failed(m_fd, reason, errno);
      if (bExists && S_ISLNK(status.st_mode)) {
        if (!IsTrusted(status)) {
          if (reason) *reason = QFile::decodeName(here) + QStringLiteral(": ") + QString::fromLatin1(CTrustedPath::kForeignLink);
          close(m_fd);
          return -1;
        }
        // One count serves links followed and names looked at again, so neither a ring of links
        // nor a name that keeps changing can hold the walk for ever.
        if (++hops > kMaxHops) return Failed(m_fd, reason, ELOOP);
        // A link to what is no file (a terminal, a pipe, as /dev/stdout
        // leads to) is the page itself, opened as the kernel finds it.
        struct stat target;
        if (bLast && m_bParent && fstatat(m_fd, part.constData(), &target, 0) == 0 && !S_ISREG(target.st_mode) &&
            !S_ISDIR(target.st_mode)) {
          *last = part;
          return m_fd;
        }
        char buffer[PATH_MAX];
        const ssize_t length = readlinkat(m_fd, part.constData(), buffer, sizeof buffer);
        // readlinkat cuts a long text without an error, so a full buffer counts as too long.
        if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
          return Failed(m_fd, reason, length < 0 ? errno : ENAMETOOLONG);
        const QByteArray text(buffer, static_cast<qsizetype>(length));
        // A relative link goes on from the folder that holds it, which is still open; an absolute
        // one starts again at the root.
        if (text.startsWith('/')) {
          close(m_fd);
          m_fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
          if (m_fd < 0) return Failed(-1, reason, errno);
          m_shown = "/";
        }
        Push(text);
        // A link to "/" or "." as the last name leaves no name for a file.
        if (m_bParent && m_parts.empty()) return Failed(m_fd, reason, EISDIR);
        continue;
      }
      if (bLast && m_bParent) {
        if (part == "..") return Failed(m_fd, reason, EISDIR);
        *last = part;
        return m_fd;
      }
      if (!bExists) {
        if (!m_bCreate) return Failed(m_fd, reason, ENOENT);
        // EEXIST means another process made the name first; the open below finds out what it is.
        if (mkdirat(m_fd, part.constData(), 0777) != 0 && errno != EEXIST) return Failed(m_fd, reason, errno);
      }
      // Without O_NOFOLLOW, a link put here after the fstatat above would be followed with its
      // owner unchecked.
      const int next = openat(m_fd, part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        // Made, or put there, since it was looked at: looked at again.
        if ((errno == ELOOP || errno == ENOTDIR || errno == ENOENT) && ++hops <= kMaxHops) {
          m_parts.push_front(part);
          continue;
        }
        return Failed(m_fd, reason, errno);
      }
      close(m_fd);
      m_fd = next;
      m_shown = here;
    }
    if (m_bParent) return Failed(m_fd, reason, EISDIR);
    return m_fd;
  }

 private:
  // The names of `text` before those still to walk.
  void Push(const QByteArray& text) {
    // Goes backwards, as each name lands in front of the one before: "a//./b" with c waiting gives
    // a, b, c. ".." stays a name, resolved from the folder open at that point.
    const QList<QByteArray> parts = text.split('/');
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
      if (!it->isEmpty() && *it != ".") m_parts.push_front(*it);
  }

  bool m_bParent;
  bool m_bCreate;
  int m_fd = -1;
  QByteArray m_shown;  // the path walked so far, for a message
  std::deque<QByteArray> m_parts;
};

}  // namespace

int CTrustedPath::OpenFolder(const QByteArray& path, bool bCreate, QString* reason) {
  QByteArray unused;
  return CWalk(path, false, bCreate).Run(&unused, reason);
}

int CTrustedPath::OpenParent(const QByteArray& path, QByteArray* name, QString* reason) {
  return CWalk(path, true, false).Run(name, reason);
}
