#pragma once

#include <QByteArray>

class IFileSystem;

// Path text helpers. Only "/" separates; "\" is an ordinary byte of a name
// here. Every operation looks at single bytes; nothing here touches the file
// system but CreateFolders.
class CPathTools {
 public:
  virtual ~CPathTools() = default;

  QByteArray ExtensionOf(QByteArray path) const;
  QByteArray FileNameOf(QByteArray path) const;
  QByteArray FolderOf(QByteArray path) const;
  int CountSeparators(QByteArray path) const;
  QByteArray PathComponent(int index, QByteArray path) const;

  // Attempts every folder along the path, shortest first; always returns 1.
  int CreateFolders(QByteArray path, IFileSystem& fileSystem) const;

  static bool IsSeparator(char byte) { return byte == '/'; }
};
