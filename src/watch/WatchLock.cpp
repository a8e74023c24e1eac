/*
 * Keeps a page to one watching run through an exclusive lock on a file in the user's runtime
 * folder. The file's name comes from a hash of the page's resolved path, so runs that reach the
 * page by different paths meet at one file. The holder writes its process number there, and a
 * refused run reads it back for its message. The lock lasts until the descriptor is closed.
 */
#include "watch/WatchLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/SystemReason.h"

namespace {

// One page by whichever path it was named: its folder's real path where the
// folder exists, then its own name.
QByteArray PageKey(const QByteArray& pagePath) {
  const qsizetype slash = pagePath.lastIndexOf('/');
  // For /a.html the slash is at 0, so the folder is "/" and the key //a.html, the same for each
  // run.
  const QByteArray folder = slash <= 0 ? QByteArray("/") : pagePath.left(slash);
  char real[PATH_MAX];
  const QByteArray base = realpath(folder.constData(), real) ? QByteArray(real) : folder;
  return base + '/' + pagePath.mid(slash + 1);
}

}  // namespace

CWatchLock::~CWatchLock() {
  if (m_fd >= 0) close(m_fd);
}

bool CWatchLock::Take(const QByteArray& pagePath, QString* whyNot) {
  // The user's runtime folder is the user's alone and emptied at logout.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QByteArray hash = QCryptographicHash::hash(PageKey(pagePath), QCryptographicHash::Sha256).toHex().left(32);
  const QByteArray path = QFile::encodeName(folder) + "/pemtar-watch-" + hash + ".lock";
  // Without O_CLOEXEC a program started from here would inherit the descriptor and could hold the
  // lock after this run.
  m_fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) {
    *whyNot = QFile::decodeName(path) + QStringLiteral(": ") + SystemReason(errno);
    return false;
  }
  if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept now, as the pread below may change errno.
    const int error = errno;
    char holder[32] = {};
    const ssize_t length = pread(m_fd, holder, sizeof holder - 1, 0);
    const QByteArray pid = QByteArray(holder, length > 0 ? static_cast<int>(length) : 0).trimmed();
    *whyNot = error == EWOULDBLOCK
                  ? QStringLiteral("another run is watching this page already%1")
                        .arg(pid.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(QString::fromLatin1(pid)))
                  : QFile::decodeName(path) + QStringLiteral(": ") + SystemReason(error);
    close(m_fd);
    m_fd = -1;
    return false;
  }
  const QByteArray pid = QByteArray::number(static_cast<qint64>(getpid())) + '\n';
  // Emptied only under the lock, so a refused run leaves the holder's number whole.
  if (ftruncate(m_fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = pwrite(m_fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
  }
  return true;
}
