#include <unistd.h>

#include <QApplication>
#include <QTranslator>
#include <atomic>
#include <cstdio>
#include <vector>

#include "app/DesktopDialogs.h"
#include "app/PemtarApp.h"
#include "app/PlatformStart.h"
#include "platform/StopSignals.h"
#include "ui/AppIcon.h"

namespace {

std::atomic<bool> startingToolkit{false};
QtMessageHandler toolkitHandler = nullptr;
CPlatformStart platformStart;

// When no window system plug-in starts, Qt ends the program with abort() and
// a hint to reinstall it. A fatal message while the toolkit starts can only
// be that: it is said plainly, naming a plug-in that is not installed, and
// the program ends as any program that cannot run.
void ToolkitStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (startingToolkit && type == QtFatalMsg) {
    const QByteArray failure = platformStart.FailureText();
    if (::write(STDERR_FILENO, failure.constData(), static_cast<size_t>(failure.size())) < 0) {
    }
    ::_exit(1);
  }
  // The window system plug-ins' complaints lead up to that message.
  if (startingToolkit && QByteArray(context.category).startsWith("qt.qpa.")) {
    if (QByteArray(context.category) == "qt.qpa.plugin") platformStart.Note(text);
    return;
  }
  toolkitHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  {
    // Before the toolkit starts, so that neither needs a display.
    const CPemtarApp request(argc, argv);
    if (request.ShowHelp() || request.ShowVersion()) {
      const QByteArray text = request.ShowHelp() ? CPemtarApp::HelpText() : CPemtarApp::VersionText();
      std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!request.UnknownOption().isEmpty()) {
      std::fprintf(stderr, "pemtar: unknown option '%s'\nTry 'pemtar --help' for more information.\n",
                   request.UnknownOption().constData());
      return 2;
    }
  }
  // QApplication takes out its own options, such as -style, wherever they
  // stand, and knows no "--"; the paths after it are kept from it.
  const int toolkitCount = CPemtarApp::ToolkitArgumentCount(argc, argv);
  std::vector<char*> toolkitArgv(argv, argv + toolkitCount);
  toolkitArgv.push_back(nullptr);
  int toolkitArgc = toolkitCount;
  CDesktopDialogs::ChooseTheme();
  toolkitHandler = qInstallMessageHandler(ToolkitStartMessage);
  startingToolkit = true;
  QApplication application(toolkitArgc, toolkitArgv.data());
  startingToolkit = false;
  QTranslator toolkitTexts;
  if (CPemtarApp::LoadToolkitTexts(toolkitTexts)) QCoreApplication::installTranslator(&toolkitTexts);
  // A session that ends while a page is written leaves no temporary file.
  CStopSignals::Install();
  QApplication::setWindowIcon(CAppIcon::Icon());
  QGuiApplication::setDesktopFileName(QStringLiteral(PEMTAR_APP_ID));

  std::vector<char*> arguments(toolkitArgv.begin(), toolkitArgv.begin() + toolkitArgc);
  arguments.insert(arguments.end(), argv + toolkitCount, argv + argc);
  CPemtarApp theApp(static_cast<int>(arguments.size()), arguments.data());
  return theApp.InitInstance();
}
