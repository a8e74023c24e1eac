/*
 * Starts xdg-open, then polls the child for about two seconds and reports a failure through the
 * console line. A child still running after that is left to itself. Open returns nothing, so the
 * exit status of the run does not depend on it.
 */
#include "ConsoleOpener.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "ConsoleLine.h"
#include "platform/ShellOpen.h"

namespace {

constexpr int kWaitMilliseconds = 2000;
constexpr int kPollMilliseconds = 10;

}  // namespace

CConsoleOpener::CConsoleOpener(CConsoleLine& line) : m_line(line) {}

void CConsoleOpener::Open(const QByteArray& fullPath) {
  pid_t child = 0;
  const int error = StartXdgOpen(fullPath, &child);
  if (error != 0) {
    Report(QStringLiteral("xdg-open: ") + QString::fromLocal8Bit(strerror(error)));
    return;
  }

  // At most 2000 / 10 = 200 polls; an interrupted one counts too, so repeated EINTR cannot keep
  // the loop going.
  for (int waited = 0; waited < kWaitMilliseconds; waited += kPollMilliseconds) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    // The child's outcome can no longer be learned, so nothing is reported.
    if (ended < 0) return;
    if (ended == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
      Report(WIFEXITED(status) ? QStringLiteral("xdg-open ended with status %1").arg(WEXITSTATUS(status))
                               : QStringLiteral("xdg-open was ended by signal %1").arg(WTERMSIG(status)));
      return;
    }
    const timespec pause{0, kPollMilliseconds * 1000000L};
    nanosleep(&pause, nullptr);
  }
  // Still running: it has found a program, which now shows the page.
}

void CConsoleOpener::Report(const QString& reason) {
  m_line.PrintMessage(QStringLiteral("the page was written but not opened: ") + reason);
}
