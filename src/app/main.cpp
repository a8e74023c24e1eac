#include <QApplication>

#include "app/PemtarApp.h"
#include "platform/StopSignals.h"
#include "ui/AppIcon.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // A session that ends while a page is written leaves no temporary file.
  CStopSignals::Install();
  QApplication::setWindowIcon(CAppIcon::Icon());
  QGuiApplication::setDesktopFileName(QStringLiteral("pemtar"));
  CPemtarApp theApp(argc, argv);
  return theApp.InitInstance();
}
