/*
 * Starts xdg-open for a path and polls the child for about two seconds, so that only an early
 * failure is reported. A start that fails and a child that ends badly both go to Report, which
 * prints through the shared console line. A child still running after that is left alone.
 */
#include "ConsoleOpener.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "ConsoleLine.h"
#include "ConsoleMessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/SystemTexts.h"

namespace {

constexpr int kWaitMilliseconds = 2000;
constexpr int kPollMilliseconds = 10;

}  // namespace

CConsoleOpener::CConsoleOpener(CConsoleLine& line) : m_line(line) {}

void CConsoleOpener::Open(const QByteArray& fullPath) {
  pid_t child = 0;
  const int error = StartXdgOpen(fullPath, &child);
  if (error != 0) {
    Report(EOpenFailure::NotStarted, fullPath);
    return;
  }

  for (int waited = 0; waited < kWaitMilliseconds; waited += kPollMilliseconds) {
    int status = 0;
    // WNOHANG gives 0 while the child runs, which leads to the pause; the child's pid means it has
    // ended and is now reaped.
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) return;
    if (ended == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
      Report(OpenFailureOf(status), fullPath);
      return;
    }
    const timespec pause{0, kPollMilliseconds * 1000000L};
    nanosleep(&pause, nullptr);
  }
  // Still running: it has found a program, which now shows the page.
}

void CConsoleOpener::Report(EOpenFailure failure, const QByteArray& fullPath) {
  // As the window's box says it, a line each.
  m_line.PrintLine(CConsoleMessageBox::Line(OpenFailedMessage(failure, QFile::decodeName(fullPath)),
                                            QString::fromUtf8(SystemTexts::kCaptionError3)));
}
