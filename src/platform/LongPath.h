#pragma once

#include <QByteArray>
#include <QtGlobal>

// A path longer than the system takes in one call (PATH_MAX) is reached in
// pieces, each opened relative to the one before, so depth has no limit but
// the names'. A path short enough goes to the system whole, as always.
class CLongPath {
 public:
  // Opens the folder at the bytes of `path` from `from` on, relative to
  // `base`, with `flags`. -1 with errno on failure.
  static int OpenAt(int base, const QByteArray& path, qsizetype from, int flags);
};

// The folder that holds a path's last name, held open for the *at calls on
// that name. A path short enough for one call needs no folder: Fd() is then
// AT_FDCWD and Name() the whole path.
class CLongPathParent {
 public:
  explicit CLongPathParent(const QByteArray& path);
  ~CLongPathParent();
  CLongPathParent(const CLongPathParent&) = delete;
  CLongPathParent& operator=(const CLongPathParent&) = delete;

  // False, with errno, when a folder on the way could not be opened.
  bool IsOpen() const { return m_bOpen; }
  int Fd() const { return m_fd; }
  const char* Name() const { return m_name.constData(); }

 private:
  int m_fd;
  bool m_bOpen = true;
  QByteArray m_name;
};
