#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "page/FileList.h"
#include "platform/FileSystem.h"
#include "selection/FolderReadAhead.h"

class CExtensionFilter;
class IMessageBox;

// Told of each folder a scan could not read, with the system's reason. The
// scan goes on without it.
using FolderNotRead = std::function<void(const QByteArray& folder, const QString& reason)>;
// Told of each folder a scan enters, as it enters it: the folders whose
// changes can change the list.
using FolderEntered = std::function<void(const QByteArray& folder, const SFolderId& id)>;

// True when name `a` comes before `b` in a folder's listing: the bytes
// compared with the ASCII letters upper-cased, then the raw bytes, so a
// folder lists the same on every machine and file system.
bool ComesBefore(const QByteArray& a, const QByteArray& b);

// Turns one drop into file list entries: dropped files by their extension,
// dropped folders by a depth-first scan, each folder's entries in name order.
// A page's companion folder, known by its marker, is neither listed nor
// entered, also when it is the one dropped.
class CDropIntake {
 public:
  CDropIntake(IFileSystem& fileSystem, const CExtensionFilter& filter, int bFile_SubAll, FolderNotRead notRead = {},
              FolderEntered entered = {});
  ~CDropIntake();

  // Appends the accepted paths of the drop to `fileList`, in the order found.
  void TakePaths(const CFileList& droppedPaths, CFileList* fileList);

 private:
  struct SLevel;

  void Scan(const QByteArray& dropped, CFileList* fileList);
  void Enter(std::unique_ptr<IFolder> folder, const QByteArray& name, CFolderReadAhead::Key key, SFolderRead read);
  CFolderReadAhead& ReadAhead();
  IFolder* FolderAt(size_t level, QString* reason);
  void Hold(size_t level, std::unique_ptr<IFolder> folder);
  void Report(const QByteArray& folder, const QString& reason) const;
  bool IsPageFiles(const QByteArray& folder) const;

  IFileSystem& m_fileSystem;
  const CExtensionFilter& m_filter;
  int m_bFile_SubAll;
  FolderNotRead m_notRead;
  FolderEntered m_toldEntered;
  // The chain of folders from the dropped one down to the one being read,
  // and the path of the entry at hand.
  std::vector<SLevel> m_levels;
  QByteArray m_path;
  size_t m_openFolders = 0;
  // Every level from 1 up to this one has its folder closed.
  size_t m_closedBelow = 1;
  // Every folder entered since the scan of this dropped folder began, so
  // links that lead to one folder from many places do not multiply the work.
  std::unordered_set<SFolderId, SFolderIdHash> m_entered;
  // Started with the first folder scanned: a drop of files needs no threads.
  std::unique_ptr<CFolderReadAhead> m_readAhead;
  quint32 m_scans = 0;
};

enum EDropResult { kDropAbandoned = 0, kDropTaken = 1, kDropOutOfMemory = 2 };

// The whole drop: splits the filter's table first and abandons the drop, with
// the filter's messages, when that fails. Memory that runs out during the
// drop abandons it too, with the write-failure message; `fileList` is then
// as it was.
EDropResult TakeDrop(const CFileList& droppedPaths, CExtensionFilter& filter, int bFile_SubAll, IFileSystem& fileSystem,
                     IMessageBox& messageBox, CFileList* fileList, const FolderNotRead& notRead = {},
                     const FolderEntered& entered = {});
