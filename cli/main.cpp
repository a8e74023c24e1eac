#include <unistd.h>

#include <QCoreApplication>
#include <csignal>
#include <vector>

#include "ConsoleLine.h"
#include "ConsoleMessageBox.h"
#include "RunCli.h"
#include "platform/MessagePrefix.h"
#include "platform/StopSignals.h"
#include "platform/SystemTexts.h"

int main(int argc, char** argv) {
  // Past a file-size limit a write should fail and be reported, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);

  // The bytes as given, before anything could decode them.
  const std::vector<QByteArray> arguments(argv, argv + argc);
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(PEMTAR_VERSION));
  CMessagePrefix::InstallForQt(QCoreApplication::applicationName());

  // From here on a stop signal ends the job wherever it is and writes
  // nothing; Ctrl-C says so, over the progress bar if one is drawn.
  CStopSignals::Install(
      CConsoleLine(STDERR_FILENO).WipeAhead() +
      CConsoleMessageBox::Line(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice))
          .toUtf8() +
      '\n');
  CProcessConsole console;
  return RunCli(arguments, console);
}
