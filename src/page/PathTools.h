#pragma once

#include <QByteArray>
#include <cstring>

// Path text helpers. Only "/" separates; "\" is an ordinary byte of a name
// here. Every operation looks at single bytes; nothing here touches the file
// system.
class CPathTools {
 public:
  virtual ~CPathTools() = default;

  QByteArray ExtensionOf(QByteArray path) const;
  QByteArray FileNameOf(QByteArray path) const;
  QByteArray FolderOf(QByteArray path) const;
  int CountSeparators(QByteArray path) const;
  QByteArray PathComponent(int index, QByteArray path) const;

  // ExtensionOf and FileNameOf read in place, for a list walked entry by
  // entry: no copy is made, and the result shares the path's bytes, so it is
  // valid only while the path is unchanged.
  static QByteArray ExtensionIn(const QByteArray& path) {
    const qsizetype dot = LastIndexOf(path, '.');
    if (dot < 1) return QByteArray();
    return QByteArray::fromRawData(path.constData() + dot + 1, path.size() - dot - 1);
  }
  static QByteArray FileNameIn(const QByteArray& path) {
    const qsizetype slash = LastIndexOf(path, '/');
    if (slash < 0) return QByteArray();
    return QByteArray::fromRawData(path.constData() + slash + 1, path.size() - slash - 1);
  }

  static bool IsSeparator(char byte) { return byte == '/'; }

 private:
  // QByteArray's own lastIndexOf searches for a whole text, even for one byte.
  static qsizetype LastIndexOf(const QByteArray& text, char byte) {
    const void* found = memrchr(text.constData(), byte, static_cast<size_t>(text.size()));
    return found ? static_cast<const char*>(found) - text.constData() : -1;
  }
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
