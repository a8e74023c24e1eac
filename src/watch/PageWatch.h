#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "page/FileList.h"
#include "platform/FileSystem.h"
#include "selection/DropIntake.h"
#include "watch/FolderEvents.h"

// The page a watch keeps current: the command line's drop and page job.
class IWatchedPage {
 public:
  virtual ~IWatchedPage() = default;
  // Scans the drop into `fileList`, telling `entered` of each folder the
  // scan enters. 0, or the exit status of a drop that cannot be taken.
  virtual int List(const FolderEntered& entered, CFileList* fileList) = 0;
  // Makes the page of `fileList` in the usual way: 0 (or 4) when written,
  // the exit status of a page not written otherwise. `bFirst` for the page
  // made before the watch begins, which says what a single run says.
  virtual int Make(const CFileList& fileList, bool bFirst) = 0;
  // An update begins (true) or ends (false): a stop signal during one ends
  // the program by the signal, outside one it ends the watch.
  virtual void SetBusy(bool bBusy) = 0;
  // One line of its own on standard error.
  virtual void Say(const QString& line) = 0;
};

struct SWatchSettings {
  QByteArray m_pagePath;  // made full
  CFileList m_dropped;
  // Whether a file of this name can be on the page; folders pass when
  // subfolders are scanned.
  std::function<bool(const QByteArray& name)> m_accepts;
  bool m_bSubfolders = false;
  // The full rescan's interval where events cannot tell every change; with
  // `m_bIntervalAlways` it runs besides the events everywhere.
  int m_nIntervalSeconds = 60;
  bool m_bIntervalAlways = false;
  bool m_bQuiet = false;  // no line an update
  // How long nothing must happen before the page is made again, and how
  // long a change may wait for files still being written.
  std::chrono::milliseconds m_quiet{500};
  std::chrono::milliseconds m_longestHold{30000};
};

// Makes the page, then keeps it current: watches every folder the scan
// entered (and every file given by itself), and once a change has settled
// makes the page again. While nothing changes it sleeps in one wait with no
// end, unless a rescan at an interval was needed.
class CPageWatch {
 public:
  CPageWatch(IWatchedPage& page, IFolderEvents& events, IFileSystem& fileSystem, SWatchSettings settings);
  ~CPageWatch();

  // Runs until `stopFd` becomes readable (0) or a dropped folder is gone
  // (1); the first page's own status when it could not be made.
  int Run(int stopFd);

  // How many times the page was made after the first; for tests.
  int Updates() const { return m_nUpdates; }

 private:
  using Clock = std::chrono::steady_clock;
  struct SWatched;
  struct SChange;

  // Returned by Update while the watch goes on.
  static constexpr int kGoOn = -1;

  int Update(bool bFirst, bool bRescan);
  void Watch(const QByteArray& path, const SFolderId& id, bool bFolder);
  void Take(const SFolderEvent& event);
  Clock::time_point MarkChanged();
  bool IsOwnWrite(const SWatched& folder, const QByteArray& name) const;
  static bool IsUnnamedFile(const SWatched& folder, const SFolderEvent& event);
  bool WritersActive(Clock::time_point now);
  QString ChangesText(const QHash<QByteArray, SChange>& changes) const;
  QString ListChangesText(const CFileList& list, const std::vector<SFileStatus>& statuses) const;
  bool TopFolderGone();
  void SayOnce(bool* bSaid, const QString& line);

  IWatchedPage& m_page;
  IFolderEvents& m_events;
  IFileSystem& m_fileSystem;
  SWatchSettings m_settings;
  QByteArray m_pageName;
  QByteArray m_companionName;
  SFolderId m_pageFolder;
  bool m_bPageFolderKnown = false;
  std::vector<QByteArray> m_topFolders;

  std::unordered_map<int, SWatched> m_watched;
  std::unordered_map<SFolderId, int, SFolderIdHash> m_byId;
  std::unordered_set<int> m_seen;  // the watches this scan reached
  bool m_bInterval = false;
  bool m_bLimitSaid = false;
  bool m_bRemoteSaid = false;
  qint64 m_scanStart = 0;  // the wall clock's ns when this scan began
  bool m_bRecheck = false;  // a folder changed before its watch began

  bool m_bDirty = false;
  bool m_bOverflow = false;
  Clock::time_point m_firstChange;
  Clock::time_point m_lastChange;
  QHash<QByteArray, SChange> m_changes;
  QHash<QByteArray, Clock::time_point> m_writers;

  // What the last page showed, for a rescan to tell whether anything changed.
  CFileList m_lastList;
  std::vector<SFileStatus> m_lastStatus;
  int m_nUpdates = 0;
};
