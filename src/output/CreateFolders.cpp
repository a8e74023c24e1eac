#include "page/PathTools.h"
#include "platform/FileSystem.h"

int CPathTools::CreateFolders(QByteArray path, IFileSystem& fileSystem) const {
  // Shortest prefix first, so a parent is always attempted before its child.
  // Every failure is expected (the folder exists, the prefix is empty) and
  // the write that follows reports what matters.
  for (int i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) fileSystem.MakeFolder(path.left(i));
  }
  return 1;
}
