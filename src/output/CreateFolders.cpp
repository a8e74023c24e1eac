#include "output/CreateFolders.h"

#include "page/PathTools.h"
#include "platform/FileSystem.h"

bool CreateFolders(const QByteArray& path, IFileSystem& fileSystem, QString* reason) {
  // Shortest prefix first, so a parent is always attempted before its child.
  bool bMade = true;
  QString failure;
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (!CPathTools::IsSeparator(path[i])) continue;
    const QByteArray folder = path.left(i);
    failure.clear();
    // The empty prefix is the root: there is nothing to make.
    bMade = fileSystem.MakeFolder(folder, &failure) || folder.isEmpty();
  }
  if (!bMade && reason) *reason = failure;
  return bMade;
}
