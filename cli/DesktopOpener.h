#pragma once

#include <QByteArray>

class CConsoleLine;

// Hands the written page to xdg-open and says on standard error when that
// could not be done. xdg-open may run a browser in the foreground until it
// is closed, so it is waited for only briefly: a failure shows at once.
class CDesktopOpener {
 public:
  explicit CDesktopOpener(CConsoleLine& line);

  // False when xdg-open could not be started or ended with a failure.
  bool Open(const QByteArray& path);

 private:
  bool Report(const QString& reason);

  CConsoleLine& m_line;
};
