#include "selection/DropIntake.h"

#include <QByteArrayList>
#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "page/PathTools.h"
#include "selection/ExtensionFilter.h"

CDropIntake::CDropIntake(IFileSystem& fileSystem, const CExtensionFilter& filter, int bFile_SubAll)
    : m_fileSystem(fileSystem), m_filter(filter), m_bFile_SubAll(bFile_SubAll) {}

void CDropIntake::TakePaths(const std::vector<QByteArray>& droppedPaths, std::vector<QByteArray>* fileList) {
  const CPathTools tools;
  for (const QByteArray& path : droppedPaths) {
    SFolderId id;
    if (m_fileSystem.IsFolder(path, &id)) {
      ScanDropped(path, id, fileList);
    } else if (m_filter.AcceptsExtension(tools.ExtensionOf(path)) == 1) {
      // A path that vanished is judged by its name, like a file.
      fileList->push_back(path);
    }
  }
}

void CDropIntake::ScanFolder(const QByteArray& folder, std::vector<QByteArray>* fileList) {
  if (!m_descent.empty()) {
    ScanInside(folder, fileList);
    return;
  }
  SFolderId id;
  if (m_fileSystem.IsFolder(folder, &id)) ScanDropped(folder, id, fileList);
}

void CDropIntake::ScanDropped(const QByteArray& folder, const SFolderId& id, std::vector<QByteArray>* fileList) {
  m_descent.assign(1, id);
  ScanInside(folder, fileList);
  m_descent.clear();
}

void CDropIntake::ScanInside(const QByteArray& folder, std::vector<QByteArray>* fileList) {
  std::vector<SFolderEntry> entries;
  if (!m_fileSystem.ListFolder(folder, &entries)) return;
  const CPathTools tools;
  for (const SFolderEntry& entry : entries) {
    // The separator goes in even after one the folder path already ends in.
    QByteArray entryPath;
    entryPath.reserve(folder.size() + 1 + entry.m_name.size());
    entryPath.append(folder).append('/').append(entry.m_name);
    if (m_filter.AcceptsExtension(tools.ExtensionOf(entryPath)) == 1) fileList->push_back(entryPath);
    if (!entry.m_bFolder || m_bFile_SubAll != 1) continue;
    // A link back to a folder the scan is inside would never end.
    SFolderId id;
    if (!m_fileSystem.IsFolder(entryPath, &id)) continue;
    if (std::find(m_descent.begin(), m_descent.end(), id) != m_descent.end()) continue;
    m_descent.push_back(id);
    ScanInside(entryPath, fileList);
    m_descent.pop_back();
  }
}

QByteArray FullPathOf(const QByteArray& path) {
  if (path.isEmpty()) return path;
  QByteArray full;
  if (!path.startsWith('/')) {
    // getcwd gives the folder's own bytes, whatever its name's encoding.
    std::vector<char> folder(4096);
    while (!getcwd(folder.data(), folder.size())) {
      if (errno != ERANGE) return path;
      folder.resize(folder.size() * 2);
    }
    full = QByteArray(folder.data()) + '/';
  }
  full.append(path);

  std::vector<QByteArray> segments;
  for (const QByteArray& segment : full.split('/')) {
    if (segment.isEmpty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  QByteArray clean;
  clean.reserve(full.size());
  for (const QByteArray& segment : segments) clean.append('/').append(segment);
  if (clean.isEmpty() || (path.endsWith('/') || path.endsWith("/.") || path.endsWith("/.."))) clean.append('/');
  return clean;
}

QByteArray DroppedPathOf(const QByteArray& argument) {
  QByteArray full = FullPathOf(argument);
  while (full.size() > 1 && full.endsWith('/')) full.chop(1);
  return full;
}

int TakeDrop(const std::vector<QByteArray>& droppedPaths, CExtensionFilter& filter, int bFile_SubAll,
             IFileSystem& fileSystem, IMessageBox& messageBox, std::vector<QByteArray>* fileList) {
  if (filter.SplitExtensionTable(messageBox) == 0) return 0;
  CDropIntake intake(fileSystem, filter, bFile_SubAll);
  intake.TakePaths(droppedPaths, fileList);
  return 1;
}
