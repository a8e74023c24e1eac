#pragma once

#include <QByteArray>

// Hands a written page, by its full path, to the desktop's default program.
// Each front end says in its own way when that could not be done: the
// window in a message box, the command line on standard error.
class IDesktopOpener {
 public:
  virtual ~IDesktopOpener() = default;
  virtual void Open(const QByteArray& fullPath) = 0;
};
