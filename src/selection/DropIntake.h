#pragma once

#include <QByteArray>
#include <vector>

#include "platform/FileSystem.h"

class CExtensionFilter;
class IMessageBox;

// Turns one drop into file list entries: dropped files by their extension,
// dropped folders by a depth-first scan in the system's order.
class CDropIntake {
 public:
  CDropIntake(IFileSystem& fileSystem, const CExtensionFilter& filter, int bFile_SubAll);

  // Appends the accepted paths of the drop to `fileList`, in the order found.
  void TakePaths(const std::vector<QByteArray>& droppedPaths, std::vector<QByteArray>* fileList);
  void ScanFolder(const QByteArray& folder, std::vector<QByteArray>* fileList);

 private:
  void ScanDropped(const QByteArray& folder, const SFolderId& id, std::vector<QByteArray>* fileList);
  void ScanInside(const QByteArray& folder, std::vector<QByteArray>* fileList);

  IFileSystem& m_fileSystem;
  const CExtensionFilter& m_filter;
  int m_bFile_SubAll;
  // The folders the scan is inside, the dropped one first.
  std::vector<SFolderId> m_descent;
};

// A path made full: a relative one is put after the current folder, then
// "." and ".." segments and repeated separators are taken out of the text, as
// a browser resolves a link, without following links. A final "/" stays, so a
// save path that names a folder still fails. Relative links are only right
// between such paths.
QByteArray FullPathOf(const QByteArray& path);
// A path as a file manager drops it: full, and without a final "/" unless it
// is the root.
QByteArray DroppedPathOf(const QByteArray& argument);

// The whole drop: splits the filter's table first and abandons the drop, with
// the filter's messages, when that fails. Returns 0 then, else 1.
int TakeDrop(const std::vector<QByteArray>& droppedPaths, CExtensionFilter& filter, int bFile_SubAll,
             IFileSystem& fileSystem, IMessageBox& messageBox, std::vector<QByteArray>* fileList);
