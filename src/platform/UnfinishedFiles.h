#pragma once

#include <QByteArray>

// The files a run is making under temporary names in folders it holds open,
// and a folder it made for them, so a signal that ends the process can
// remove them, as CReplacementFile does for the page itself. Every call is
// safe from any thread; RemoveAll also from a signal handler.
class CUnfinishedFiles {
 public:
  // Before the file at `name` in `folderFd` is made: false when too many are
  // under way at once.
  static bool Add(int folderFd, const QByteArray& name);
  // Once the file is renamed or removed.
  static void Remove(int folderFd, const QByteArray& name);

  // A folder this run made at `name` in `parentFd`, held open as `folderFd`,
  // with `marker` in it: RemoveAll removes it when nothing else is left in
  // it, and leaves it with its marker otherwise.
  static void AddFolder(int parentFd, const QByteArray& name, int folderFd, const QByteArray& marker);
  static void RemoveFolder(int folderFd);

  static void RemoveAll();
};
