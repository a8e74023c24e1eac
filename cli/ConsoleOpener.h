#pragma once

#include <QByteArray>

#include "platform/DesktopOpener.h"
#include "platform/ShellOpen.h"

class CConsoleLine;

// Hands the written page to xdg-open and says on standard error when that
// could not be done. xdg-open may run a browser in the foreground until it
// is closed, so it is waited for only briefly: a failure shows at once.
class CConsoleOpener : public IDesktopOpener {
 public:
  explicit CConsoleOpener(CConsoleLine& line);

  void Open(const QByteArray& fullPath) override;

 private:
  void Report(EOpenFailure failure, const QByteArray& fullPath);

  CConsoleLine& m_line;
};
