/*
 * Takes path texts apart and makes paths full, byte by byte. The class's methods scan for
 * separators and return an empty text for a part that is not there. FullPathOf asks the system
 * only for the current folder and resolves the rest as text, so the path need not exist;
 * DroppedPathOf builds on its result.
 */
#include "page/PathTools.h"

#include <unistd.h>

#include <QByteArrayList>
#include <cerrno>
#include <utility>
#include <vector>

QByteArray CPathTools::ExtensionOf(QByteArray path) const {
  // Position 0 is never looked at, so ".jpg" alone has no extension.
  for (int i = path.size() - 1; i >= 1; --i) {
    if (path.at(i) == '.') return path.mid(i + 1);
  }
  return QByteArray();
}

QByteArray CPathTools::FileNameOf(QByteArray path) const {
  for (int i = path.size() - 1; i >= 0; --i) {
    if (IsSeparator(path.at(i))) return path.mid(i + 1);
  }
  return QByteArray();
}

QByteArray CPathTools::FolderOf(QByteArray path) const {
  for (int i = path.size() - 1; i >= 0; --i) {
    // The separator stays on the folder, so folder and file name joined give the path again.
    if (IsSeparator(path.at(i))) return path.left(i + 1);
  }
  return QByteArray();
}

int CPathTools::CountSeparators(QByteArray path) const {
  int count = 0;
  // as_const keeps the loop from detaching the shared bytes, which would copy them.
  for (const char byte : std::as_const(path)) {
    if (IsSeparator(byte)) ++count;
  }
  return count;
}

QByteArray CPathTools::PathComponent(int index, QByteArray path) const {
  // One pass: the run ending at separator `index`, the trailing run when the
  // path has exactly `index` separators, and nothing past that.
  int separator = 0;
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (!IsSeparator(path.at(i))) continue;
    // In "/a/b" component 0 is the empty run before the first separator, 1 is "a", 2 is the
    // trailing "b", and 3 is empty.
    if (separator == index) return path.mid(runStart, i - runStart);
    ++separator;
    runStart = i + 1;
  }
  return separator == index ? path.mid(runStart) : QByteArray();
}

QByteArray FullPathOf(const QByteArray& path) {
  if (path.isEmpty()) return path;
  QByteArray full;
  if (!path.startsWith('/')) {
    // getcwd gives the folder's own bytes, whatever its name's encoding.
    std::vector<char> folder(4096);
    // ERANGE means the buffer is too small, so it is doubled and tried again. On any other error
    // the path comes back as given, still relative.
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
      // A ".." at the root has nothing to remove and is dropped, so "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  QByteArray clean;
  clean.reserve(full.size());
  for (const QByteArray& segment : segments) clean.append('/').append(segment);
  // The segments have lost any final separator, so the original text decides: "/a/b/.." gives
  // "/a/". An empty result is the root.
  if (clean.isEmpty() || (path.endsWith('/') || path.endsWith("/.") || path.endsWith("/.."))) clean.append('/');
  return clean;
}

QByteArray DroppedPathOf(const QByteArray& argument) {
  QByteArray full = FullPathOf(argument);
  while (full.size() > 1 && full.endsWith('/')) full.chop(1);
  return full;
}
