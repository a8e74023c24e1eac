// The folder events of Linux: one inotify instance.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/SystemReason.h"
#include "watch/FolderEvents.h"

namespace {

// IN_ONLYDIR makes the add fail when the path no longer leads to a folder, so a file put in its
// place is not watched as one.
constexpr quint32 kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr quint32 kFileMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose changes are made somewhere else as well: a server, a
// FUSE server's source, the host of a virtual machine.
bool IsRemoteType(long type) {
  // Where long has 32 bits, a type such as 0xFF534D42 arrives negative; the cast lets it match its
  // constant.
  switch (static_cast<unsigned long>(type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x00C36400:  // Ceph
    case 0x47504653:  // GPFS
    case 0x0BD00BD0:  // Lustre
    case 0x786F4256:  // VirtualBox shared folders
      return true;
    default:
      return false;
  }
}

// Gives the value without its newline, or nothing when the entry cannot be opened.
QByteArray ProcValue(const char* path) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll().trimmed();
}

// Bits without a kind are dropped: IN_CREATE | IN_ISDIR gives kAdded alone, and Read takes the
// folder flag from the mask itself.
quint32 KindsOf(quint32 mask) {
  quint32 kinds = 0;
  if (mask & IN_CREATE) kinds |= SFolderEvent::kAdded;
  if (mask & IN_DELETE) kinds |= SFolderEvent::kRemoved;
  if (mask & IN_MOVED_TO) kinds |= SFolderEvent::kMovedIn;
  if (mask & IN_MOVED_FROM) kinds |= SFolderEvent::kMovedOut;
  if (mask & IN_MODIFY) kinds |= SFolderEvent::kWritten;
  if (mask & IN_CLOSE_WRITE) kinds |= SFolderEvent::kClosed;
  if (mask & IN_ATTRIB) kinds |= SFolderEvent::kChanged;
  // The system sends IN_UNMOUNT, IN_IGNORED and IN_Q_OVERFLOW unasked, so neither mask above names
  // them.
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) kinds |= SFolderEvent::kSelfGone;
  if (mask & IN_IGNORED) kinds |= SFolderEvent::kUnwatched;
  if (mask & IN_Q_OVERFLOW) kinds |= SFolderEvent::kOverflow;
  return kinds;
}

class CInotifyFolderEvents : public IFolderEvents {
 public:
  explicit CInotifyFolderEvents(int maxWatches) : m_nMaxWatches(maxWatches) {
    // Without IN_NONBLOCK the loop in Read would block once the queue is empty; IN_CLOEXEC keeps
    // the descriptor out of programs started from here.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
      const int error = errno;
      m_whyNot = error == EMFILE
                     ? QStringLiteral("the system's limit of inotify instances (fs.inotify.max_user_instances = %1) "
                                      "is reached; 'sudo sysctl fs.inotify.max_user_instances=%2' raises it")
                           .arg(QString::fromLatin1(ProcValue("/proc/sys/fs/inotify/max_user_instances")))
                           .arg(1024)
                     : QStringLiteral("inotify: ") + SystemReason(error);
    }
  }
  ~CInotifyFolderEvents() override {
    // Closing the instance ends its watches too, so none is removed one by one.
    if (m_fd >= 0) close(m_fd);
  }

  bool IsOpen() const override { return m_fd >= 0; }
  QString WhyNot() const override { return m_whyNot; }
  int Descriptor() const override { return m_fd; }

  EAdd Add(const QByteArray& path, bool bFolder, int* watch, QString* reason) override {
    if (m_fd < 0) return EAdd::Failed;
    // Counts the watches now held: with a maximum of 2, a third add is refused until one goes.
    // Zero turns this check off.
    if (m_nMaxWatches > 0 && m_watches.size() >= static_cast<size_t>(m_nMaxWatches)) {
      *reason = SystemReason(ENOSPC);
      return EAdd::LimitReached;
    }
    const int added = inotify_add_watch(m_fd, path.constData(), bFolder ? kFolderMask : kFileMask);
    if (added < 0) {
      // Kept at once, since later calls may overwrite errno.
      const int error = errno;
      *reason = SystemReason(error);
      return error == ENOSPC ? EAdd::LimitReached : EAdd::Failed;
    }
    // For an object already watched inotify returns the same number, so the set still holds it
    // once.
    m_watches.insert(added);
    *watch = added;
    return EAdd::Added;
  }

  void Remove(int watch) override {
    // A watch the system has ended was already erased by Read, so it is not removed twice. A
    // removal here queues IN_IGNORED, which Read later reports as kUnwatched.
    if (m_watches.erase(watch) != 0) inotify_rm_watch(m_fd, watch);
  }

  void Read(std::vector<SFolderEvent>* events) override {
    // One read fills this with as many whole events as fit; it must hold at least one with the
    // longest name, or the read fails.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t length = read(m_fd, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) continue;
      // An empty queue ends here with EAGAIN, and so does any other error; events already appended
      // stay.
      if (length <= 0) return;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= length;) {
        struct inotify_event header;
        memcpy(&header, buffer + at, sizeof header);
        SFolderEvent event;
        event.m_watch = header.wd;
        event.m_kinds = KindsOf(header.mask);
        event.m_bFolder = (header.mask & IN_ISDIR) != 0;
        event.m_cookie = header.cookie;
        // The name is padded with zero bytes that header.len counts, so it is read up to the first
        // zero, while the step to the next event uses the full length: a 16-byte header with len
        // 16 moves on by 32.
        if (header.len > 0) event.m_name = QByteArray(buffer + at + sizeof header);
        if (header.mask & IN_IGNORED) m_watches.erase(header.wd);
        if (event.m_kinds != 0) events->push_back(std::move(event));
        at += static_cast<ssize_t>(sizeof header + header.len);
      }
    }
  }

  QString LimitText() const override {
    const QByteArray now = m_nMaxWatches > 0 ? QByteArray::number(m_nMaxWatches)
                                             : ProcValue("/proc/sys/fs/inotify/max_user_watches");
    // Doubles the limit but suggests no less than 524288: 8192 gives 524288, 1000000 gives
    // 2000000. An unreadable limit counts as 0 here and shows as "?".
    const qint64 raised = std::max<qint64>(524288, now.toLongLong() * 2);
    return QStringLiteral("the system's limit of inotify watches (fs.inotify.max_user_watches = %1) is reached; "
                          "'sudo sysctl fs.inotify.max_user_watches=%2' raises it, and a line in "
                          "/etc/sysctl.d/ keeps it raised")
        .arg(QString::fromLatin1(now.isEmpty() ? QByteArray("?") : now))
        .arg(raised);
  }

  bool MissesOutsideChanges(const QByteArray& path) const override {
    struct statfs status;
    // A path whose file system cannot be asked counts as local.
    return statfs(path.constData(), &status) == 0 && IsRemoteType(status.f_type);
  }

 private:
  int m_fd = -1;
  int m_nMaxWatches;
  QString m_whyNot;
  // The watches still held: Add enters them, Remove and IN_IGNORED take them out.
  std::unordered_set<int> m_watches;
};

}  // namespace

std::unique_ptr<IFolderEvents> OpenFolderEvents(int maxWatches) {
  // An object comes back even when inotify could not start; IsOpen tells.
  return std::make_unique<CInotifyFolderEvents>(maxWatches);
}
