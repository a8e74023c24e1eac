#include <QApplication>

#include "app/PemtarApp.h"
#include "ui/AppIcon.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setWindowIcon(CAppIcon::Icon());
  QGuiApplication::setDesktopFileName(QStringLiteral("pemtar"));
  CPemtarApp theApp(argc, argv);
  return theApp.InitInstance();
}
