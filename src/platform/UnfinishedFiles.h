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

  // Removes what is listed above. It first stops every new name from being
  // made (see CMakingName) and waits for those under way on other threads,
  // so a file made as the stop comes is known and goes too.
  static void RemoveAll();

  // Takes a stop as RemoveAll does, without removing anything yet: for the
  // other unfinished files of a stop, removed before RemoveAll.
  static void StopMaking();
  static bool IsStopping();
};

// Held around the few calls that make a name in a folder (a new file, a
// link, a folder), from before the name is known to the stop until the
// call has returned. Once a stop is taken none begins: IsOpen is false, and
// the name is not to be made.
class CMakingName {
 public:
  CMakingName();
  ~CMakingName();
  CMakingName(const CMakingName&) = delete;
  CMakingName& operator=(const CMakingName&) = delete;
  bool IsOpen() const { return m_bOpen; }

 private:
  bool m_bOpen;
};
