#include <QApplication>
#include <QTranslator>
#include <cstdio>
#include <vector>

#include "app/PemtarApp.h"
#include "platform/StopSignals.h"
#include "ui/AppIcon.h"

int main(int argc, char** argv) {
  {
    // Before the toolkit starts, so that neither needs a display.
    const CPemtarApp request(argc, argv);
    if (request.ShowHelp() || request.ShowVersion()) {
      const QByteArray text = request.ShowHelp() ? CPemtarApp::HelpText() : CPemtarApp::VersionText();
      std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  // QApplication takes out its own options, such as -style, wherever they
  // stand, and knows no "--"; the paths after it are kept from it.
  const int toolkitCount = CPemtarApp::ToolkitArgumentCount(argc, argv);
  std::vector<char*> toolkitArgv(argv, argv + toolkitCount);
  toolkitArgv.push_back(nullptr);
  int toolkitArgc = toolkitCount;
  QApplication application(toolkitArgc, toolkitArgv.data());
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
