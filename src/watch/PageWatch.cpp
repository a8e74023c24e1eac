#include "watch/PageWatch.h"

#include <poll.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "media/CompanionFolder.h"

namespace {

// The file systems' clock runs a tick behind the wall clock; a folder
// changed this close before its scan began is looked at again.
constexpr qint64 kClockSlackNs = 50'000'000;
// Events that come in a stream are taken in batches this far apart, so a
// card reader's copy costs a wake-up a batch rather than one a file.
constexpr int kBatchMs = 100;

qint64 WallNowNs() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QByteArray FileNameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<qint64>(0, left.count()) + 1);
}

bool SameStatus(const SFileStatus& a, const SFileStatus& b) {
  return a.m_size == b.m_size && a.m_mtime == b.m_mtime && a.m_ctime == b.m_ctime;
}

QString Count(int n, const char* what) { return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(what)); }

}  // namespace

struct CPageWatch::SWatched {
  QByteArray m_path;
  SFolderId m_id;
  bool m_bFolder = true;
};

// One name's changes since the last page: whether it was there before the
// first event and is there after the last.
struct CPageWatch::SChange {
  bool m_bBefore = false;
  bool m_bNow = false;
  bool m_bTouched = false;
  bool m_bFolder = false;
  quint32 m_cookieOut = 0;
  quint32 m_cookieIn = 0;
};

CPageWatch::CPageWatch(IWatchedPage& page, IFolderEvents& events, IFileSystem& fileSystem, SWatchSettings settings)
    : m_page(page), m_events(events), m_fileSystem(fileSystem), m_settings(std::move(settings)) {
  m_pageName = FileNameOf(m_settings.m_pagePath);
  m_companionName = FileNameOf(CCompanionFolder::FolderFor(m_settings.m_pagePath));
  m_bInterval = m_settings.m_bIntervalAlways;
  for (QByteArrayView path : m_settings.m_dropped) {
    const QByteArray copy = path.toByteArray();
    if (m_fileSystem.IsFolder(copy, nullptr)) m_topFolders.push_back(copy);
  }
}

CPageWatch::~CPageWatch() = default;

void CPageWatch::SayOnce(bool* bSaid, const QString& line) {
  if (*bSaid) return;
  *bSaid = true;
  m_page.Say(line);
}

void CPageWatch::Watch(const QByteArray& path, const SFolderId& id, bool bFolder) {
  const auto known = m_byId.find(id);
  if (known != m_byId.end()) {
    m_seen.insert(known->second);
    m_watched[known->second].m_path = path;
    return;
  }
  if (!m_events.IsOpen()) return;
  int watch = -1;
  QString reason;
  switch (m_events.Add(path, bFolder, &watch, &reason)) {
    case IFolderEvents::EAdd::LimitReached:
      m_bInterval = true;
      SayOnce(&m_bLimitSaid, m_events.LimitText() +
                                 QStringLiteral(". Until then the page is also made again every %1 s.")
                                     .arg(m_settings.m_nIntervalSeconds));
      return;
    case IFolderEvents::EAdd::Failed:
      // Gone or unreadable since it was read: the next change says more.
      return;
    case IFolderEvents::EAdd::Added:
      break;
  }
  m_watched[watch] = SWatched{path, id, bFolder};
  m_byId[id] = watch;
  m_seen.insert(watch);
  if (m_events.MissesOutsideChanges(path)) {
    m_bInterval = true;
    SayOnce(&m_bRemoteSaid, QFile::decodeName(path) +
                                QStringLiteral(" is on a network or FUSE file system, whose changes made elsewhere "
                                               "give no events: the page is also made again every %1 s.")
                                    .arg(m_settings.m_nIntervalSeconds));
  }
  // The folder was read before its watch began: a change in between shows
  // only in its time.
  struct stat status;
  if (bFolder && stat(path.constData(), &status) == 0) {
    const qint64 changed = std::max<qint64>(
        static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<qint64>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec);
    if (changed >= m_scanStart - kClockSlackNs) m_bRecheck = true;
  }
}

bool CPageWatch::TopFolderGone() {
  for (const QByteArray& folder : m_topFolders) {
    if (!m_fileSystem.IsFolder(folder, nullptr)) {
      m_page.Say(QFile::decodeName(folder) +
                 QStringLiteral(": the folder is gone; the page stays as it was, and the watch ends."));
      return true;
    }
  }
  return false;
}

int CPageWatch::Update(bool bFirst, bool bRescan) {
  const Clock::time_point began = Clock::now();
  m_page.SetBusy(true);
  struct SNotBusy {
    IWatchedPage& m_page;
    ~SNotBusy() { m_page.SetBusy(false); }
  } notBusy{m_page};
  if (!bFirst && TopFolderGone()) return 1;

  // Taken now, so a change from here on is in the next update.
  const bool bOverflow = std::exchange(m_bOverflow, false);
  const bool bEvents = m_bDirty;
  const QHash<QByteArray, SChange> changes = std::exchange(m_changes, {});
  m_writers.clear();
  m_bDirty = false;
  m_bRecheck = false;

  m_seen.clear();
  m_scanStart = WallNowNs();
  CFileList list;
  const int listed =
      m_page.List([this](const QByteArray& folder, const SFolderId& id) { Watch(folder, id, true); }, &list);
  if (listed != 0) return bFirst ? listed : kGoOn;
  // A file given by itself is watched itself; replaced by a rename, its
  // path reaches the new file from the next update on.
  for (QByteArrayView path : m_settings.m_dropped) {
    const QByteArray copy = path.toByteArray();
    if (std::find(m_topFolders.begin(), m_topFolders.end(), copy) != m_topFolders.end()) continue;
    struct stat file;
    if (stat(copy.constData(), &file) != 0) continue;
    Watch(copy, SFolderId{static_cast<quint64>(file.st_dev), static_cast<quint64>(file.st_ino)}, false);
  }
  // Folders the scan no longer reaches are no longer the page's.
  for (auto it = m_watched.begin(); it != m_watched.end();) {
    if (m_seen.count(it->first) != 0) {
      ++it;
      continue;
    }
    m_events.Remove(it->first);
    m_byId.erase(it->second.m_id);
    it = m_watched.erase(it);
  }
  if (m_bRecheck) MarkChanged();

  // A rescan with nothing new leaves the page as it is.
  std::vector<SFileStatus> statuses;
  if (m_bInterval) {
    statuses.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) m_fileSystem.GetStatus(list.Shared(i), &statuses[i]);
  }
  QString what = bOverflow ? QStringLiteral("rescanned") : ChangesText(changes);
  if (bRescan || what.isEmpty()) {
    const QString found = ListChangesText(list, statuses);
    if (found.isEmpty() && bRescan && !bEvents) {
      return kGoOn;
    }
    if (what.isEmpty()) what = found.isEmpty() ? QStringLiteral("no entry changed") : found;
  }

  const int made = m_page.Make(list, bFirst);
  const bool bWritten = made == 0 || made == 4;
  if (bFirst && !bWritten) return made;
  if (bWritten) {
    m_lastList = std::move(list);
    m_lastStatus = std::move(statuses);
  }
  if (bFirst) {
    if (!m_settings.m_bQuiet) {
      m_page.Say(QStringLiteral("watching %1 for changes: %2")
                     .arg(Count(static_cast<int>(m_watched.size()), m_watched.size() == 1 ? "folder" : "folders"),
                          QFile::decodeName(m_settings.m_pagePath)));
    }
    return kGoOn;
  }
  ++m_nUpdates;
  if (!m_settings.m_bQuiet) {
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    m_page.Say(QStringLiteral("%1 in %2 s (%3): %4")
                   .arg(bWritten ? QStringLiteral("updated") : QStringLiteral("not updated"))
                   .arg(seconds, 0, 'f', 2)
                   .arg(what, QFile::decodeName(m_settings.m_pagePath)));
  }
  return kGoOn;
}

// The names' changes as counts: a name that came and went again counts for
// nothing, the two halves of a rename for one.
QString CPageWatch::ChangesText(const QHash<QByteArray, SChange>& changes) const {
  int added = 0, changed = 0, removed = 0, renamed = 0, foldersAdded = 0, foldersRemoved = 0, foldersRenamed = 0;
  std::unordered_set<quint32> movedOut;
  for (const SChange& change : changes) {
    if (change.m_bBefore && !change.m_bNow && change.m_cookieOut != 0) movedOut.insert(change.m_cookieOut);
  }
  std::unordered_set<quint32> paired;
  for (const SChange& change : changes) {
    if (!change.m_bBefore && change.m_bNow && change.m_cookieIn != 0 && movedOut.count(change.m_cookieIn) != 0) {
      paired.insert(change.m_cookieIn);
      ++(change.m_bFolder ? foldersRenamed : renamed);
    }
  }
  for (const SChange& change : changes) {
    if (change.m_bBefore == change.m_bNow) {
      if (change.m_bNow && change.m_bTouched && !change.m_bFolder) ++changed;
    } else if (change.m_bNow) {
      if (change.m_cookieIn == 0 || paired.count(change.m_cookieIn) == 0) ++(change.m_bFolder ? foldersAdded : added);
    } else if (change.m_cookieOut == 0 || paired.count(change.m_cookieOut) == 0) {
      ++(change.m_bFolder ? foldersRemoved : removed);
    }
  }
  struct SCount {
    int m_n;
    const char* m_one;
    const char* m_many;
  };
  const SCount counts[] = {{added, "added", "added"},
                           {changed, "changed", "changed"},
                           {removed, "removed", "removed"},
                           {renamed, "renamed", "renamed"},
                           {foldersAdded, "folder added", "folders added"},
                           {foldersRemoved, "folder removed", "folders removed"},
                           {foldersRenamed, "folder renamed", "folders renamed"}};
  QStringList parts;
  for (const SCount& count : counts) {
    if (count.m_n > 0) parts << Count(count.m_n, count.m_n == 1 ? count.m_one : count.m_many);
  }
  return parts.join(QStringLiteral(", "));
}

// What a new list holds that the last page did not, by path and status.
QString CPageWatch::ListChangesText(const CFileList& list, const std::vector<SFileStatus>& statuses) const {
  QHash<QByteArrayView, size_t> last;
  last.reserve(static_cast<qsizetype>(m_lastList.size()));
  for (size_t i = 0; i < m_lastList.size(); ++i) last.insert(m_lastList.at(i), i);
  int added = 0, changed = 0, kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const auto found = last.constFind(list.at(i));
    if (found == last.constEnd()) {
      ++added;
      continue;
    }
    ++kept;
    const bool bCompared = i < statuses.size() && *found < m_lastStatus.size();
    if (bCompared && !SameStatus(statuses[i], m_lastStatus[*found])) ++changed;
  }
  const int removed = static_cast<int>(last.size()) - kept;
  QStringList parts;
  if (added > 0) parts << Count(added, "added");
  if (changed > 0) parts << Count(changed, "changed");
  if (removed > 0) parts << Count(removed, "removed");
  return parts.join(QStringLiteral(", "));
}

bool CPageWatch::IsOwnWrite(const SWatched& folder, const QByteArray& name) const {
  // The page's own files in its folder: the page, its companion folder and
  // the hidden files a page is written under before its rename.
  if (!m_bPageFolderKnown || !(folder.m_id == m_pageFolder)) return false;
  return name == m_pageName || name == m_companionName || name.startsWith(".pemtar-");
}

// A file made with no name, as a page is until it is put in place, is told
// by a name of its inode's number that no entry holds.
bool CPageWatch::IsUnnamedFile(const SWatched& folder, const SFolderEvent& event) {
  constexpr quint32 kNamed = SFolderEvent::kAdded | SFolderEvent::kRemoved | SFolderEvent::kMovedIn |
                             SFolderEvent::kMovedOut;
  const QByteArray& name = event.m_name;
  if ((event.m_kinds & kNamed) != 0 || name.size() < 2 || name[0] != '#') return false;
  if (!std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  struct stat status;
  return lstat((folder.m_path + '/' + name).constData(), &status) != 0;
}

// A change to wait for: the first since the last page starts the longest
// hold, each one starts the quiet time again.
CPageWatch::Clock::time_point CPageWatch::MarkChanged() {
  const Clock::time_point now = Clock::now();
  if (!m_bDirty) m_firstChange = now;
  m_bDirty = true;
  m_lastChange = now;
  return now;
}

void CPageWatch::Take(const SFolderEvent& event) {
  if (event.m_kinds & SFolderEvent::kOverflow) {
    m_bOverflow = true;
    MarkChanged();
    return;
  }
  const auto watched = m_watched.find(event.m_watch);
  if (watched == m_watched.end()) return;
  const SWatched& where = watched->second;
  QByteArray key;
  bool bFolder = event.m_bFolder;
  if (event.m_name.isEmpty()) {
    // The watched object itself: a folder's own changes show as its
    // entries' in the folder above, or end the watch where it was given.
    if (where.m_bFolder) {
      if (event.m_kinds & SFolderEvent::kSelfGone) MarkChanged();
      return;
    }
    key = where.m_path;
    bFolder = false;
  } else {
    if (IsOwnWrite(where, event.m_name) || IsUnnamedFile(where, event)) return;
    const bool bMatters = bFolder ? m_settings.m_bSubfolders || m_settings.m_accepts(event.m_name)
                                  : m_settings.m_accepts(event.m_name);
    if (!bMatters) return;
    key = where.m_path + '/' + event.m_name;
  }
  const Clock::time_point now = MarkChanged();

  const bool bSeen = m_changes.contains(key);
  SChange& change = m_changes[key];
  change.m_bFolder = bFolder;
  const quint32 kinds = event.m_kinds;
  const bool bComes = kinds & (SFolderEvent::kAdded | SFolderEvent::kMovedIn);
  const bool bGoes = kinds & (SFolderEvent::kRemoved | SFolderEvent::kMovedOut | SFolderEvent::kSelfGone);
  if (!bSeen) change.m_bBefore = !bComes;
  if (bComes) {
    change.m_bNow = true;
    if (kinds & SFolderEvent::kMovedIn) change.m_cookieIn = event.m_cookie;
    if (!change.m_bBefore) change.m_bTouched = false;
    if ((kinds & SFolderEvent::kAdded) && !bFolder) m_writers.insert(key, now);
  } else if (bGoes) {
    change.m_bNow = false;
    if (kinds & SFolderEvent::kMovedOut) change.m_cookieOut = event.m_cookie;
    m_writers.remove(key);
  } else {
    change.m_bNow = true;
    change.m_bTouched = true;
    if (kinds & SFolderEvent::kWritten) m_writers.insert(key, now);
    if (kinds & SFolderEvent::kClosed) m_writers.remove(key);
  }
  if (change.m_bBefore) change.m_bTouched = change.m_bTouched || bComes;
}

// Files still being written hold the update back, each for as long as it
// keeps being written and at most the longest hold. A name made that is no
// regular file, or that is one more link to a file, was never open.
bool CPageWatch::WritersActive(Clock::time_point now) {
  for (auto it = m_writers.begin(); it != m_writers.end();) {
    struct stat status;
    const bool bOpenFile = lstat(it.key().constData(), &status) == 0 && S_ISREG(status.st_mode) &&
                           (status.st_nlink == 1 || status.st_size > 0);
    if (!bOpenFile || now - it.value() >= m_settings.m_longestHold) {
      it = m_writers.erase(it);
    } else {
      ++it;
    }
  }
  return !m_writers.isEmpty();
}

int CPageWatch::Run(int stopFd) {
  QByteArray pageFolder = FolderOf(m_settings.m_pagePath);
  m_bPageFolderKnown = m_fileSystem.IsFolder(pageFolder, &m_pageFolder);
  int status = Update(true, false);
  if (status != kGoOn) return status;
  if (!m_bPageFolderKnown) m_bPageFolderKnown = m_fileSystem.IsFolder(pageFolder, &m_pageFolder);
  if (!m_events.IsOpen()) {
    m_bInterval = true;
    m_page.Say(m_events.WhyNot() + QStringLiteral(": the page is made again every %1 s instead.")
                                       .arg(m_settings.m_nIntervalSeconds));
  }
  const auto interval = std::chrono::seconds(m_settings.m_nIntervalSeconds);
  Clock::time_point nextRescan = Clock::now() + interval;
  std::vector<SFolderEvent> events;
  for (;;) {
    const Clock::time_point now = Clock::now();
    // With nothing to wait for, the wait has no end.
    int timeout = -1;
    bool bReady = false;
    if (m_bDirty) {
      const Clock::time_point settled = m_lastChange + m_settings.m_quiet;
      const Clock::time_point held = m_firstChange + m_settings.m_longestHold;
      if (now >= held || (now >= settled && !WritersActive(now))) {
        bReady = true;
      } else {
        timeout = MillisecondsUntil(now >= settled ? std::min(held, now + m_settings.m_longestHold) : settled);
      }
    }
    if (!bReady && m_bInterval) {
      if (now >= nextRescan) {
        bReady = true;
      } else {
        const int untilRescan = MillisecondsUntil(nextRescan);
        timeout = timeout < 0 ? untilRescan : std::min(timeout, untilRescan);
      }
    }
    if (bReady) {
      const bool bRescan = !m_bDirty;
      status = Update(false, bRescan);
      if (status != kGoOn) return status;
      if (bRescan || m_bInterval) nextRescan = Clock::now() + interval;
      continue;
    }
    struct pollfd waits[2] = {{stopFd, POLLIN, 0}, {m_events.Descriptor(), POLLIN, 0}};
    const int ready = poll(waits, m_events.IsOpen() ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return 1;
    if (waits[0].revents != 0) return 0;
    if (ready > 0 && waits[1].revents != 0) {
      events.clear();
      m_events.Read(&events);
      const bool bWasDirty = m_bDirty;
      for (const SFolderEvent& event : events) Take(event);
      // A stream of events is taken in batches.
      if (m_bDirty && bWasDirty) {
        struct pollfd stop = {stopFd, POLLIN, 0};
        if (poll(&stop, 1, kBatchMs) > 0) return 0;
      }
    }
  }
}
