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

// A path made full: a relative one is put after the current folder, then
// "." and ".." segments and repeated separators are taken out of the text, as
// a browser resolves a link, without following links. A final "/" stays, so a
// save path that names a folder still fails. Relative links are only right
// between such paths.
QByteArray FullPathOf(const QByteArray& path);
// A path as a file manager drops it: full, and without a final "/" unless it
// is the root.
QByteArray DroppedPathOf(const QByteArray& argument);
