#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

// One folder's listing, as a scan takes it in.
struct SFolderRead {
  bool m_bOpened = false;
  SFolderId m_id;
  std::vector<SFolderEntry> m_entries;  // in the scan's name order
  bool m_bComplete = true;              // false when reading stopped early
  QString m_reason;                     // why it could not be opened, or why reading stopped
  bool m_bPageFiles = false;            // it holds a page's marker
};

// Reads folders on worker threads ahead of a depth-first scan, in the order
// the scan will enter them, so the scan's own thread waits for the disk as
// little as it can. A folder is known by its place in the walk: its
// parent's key and then its index among the parent's entries, so keys
// compare in the walk's order. Only a window of folders is read ahead at
// once, each opened only while it is read, so memory and descriptors stay
// bounded however wide or deep the tree is.
class CFolderReadAhead {
 public:
  using Key = std::vector<quint32>;
  using Sorter = void (*)(std::vector<SFolderEntry>*);

  // `workers` 0 reads nothing ahead: every Take then says so.
  CFolderReadAhead(IFileSystem& fileSystem, Sorter sort, const QByteArray& markerName, int workers);
  ~CFolderReadAhead();
  CFolderReadAhead(const CFolderReadAhead&) = delete;
  CFolderReadAhead& operator=(const CFolderReadAhead&) = delete;

  // Reads `folder` on the calling thread.
  void ReadHere(IFolder& folder, SFolderRead* read) const;
  // Tells the workers the subfolders of a folder that the scan has read
  // itself, so they read them next.
  void Expect(const Key& key, const QByteArray& path, const std::vector<SFolderEntry>& entries);
  // The listing of the folder at `key`, once it is read ahead; false when it
  // was not, and then the scan reads it itself. Everything before `key` in
  // the walk is forgotten: the scan has passed it.
  bool Take(const Key& key, SFolderRead* read);

  static constexpr size_t kWindow = 64;
  // Four read a cold tree as fast as eight did here, at half the threads.
  static constexpr int kMostWorkers = 4;

 private:
  enum class EState { Waiting, Reading, Read };
  struct SNode {
    QByteArray m_path;
    EState m_state = EState::Waiting;
    SFolderRead m_read;
  };

  void RunWorker();
  void ExpectLocked(const Key& key, const QByteArray& path, const std::vector<SFolderEntry>& entries);
  void ForgetBefore(const Key& key);

  IFileSystem& m_fileSystem;
  Sorter m_sort;
  QByteArray m_markerName;
  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_read;
  std::map<Key, SNode> m_nodes;
  std::set<Key> m_waiting;
  size_t m_inFlight = 0;  // nodes being read or read and not yet taken
  bool m_bStop = false;
  bool m_bTaking = false;  // the scan waits for a folder being read
  std::vector<std::thread> m_workers;
};
