#include "app/PemtarApp.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QTimer>

#include "app/AppLock.h"
#include "app/ClassFactory.h"
#include "selection/DropIntake.h"
#include "ui/PemtarDlg.h"

CPemtarApp::CPemtarApp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (IsSwitch(argument, "Embedding"))
      m_bRunEmbedded = true;
    else if (IsSwitch(argument, "Automation"))
      m_bRunAutomated = true;
    else
      m_droppedPaths.push_back(DroppedPathOf(argument));
  }
}

bool CPemtarApp::IsSwitch(const QByteArray& argument, const char* name) {
  if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  return argument.mid(1).compare(name, Qt::CaseInsensitive) == 0;
}

int CPemtarApp::InitInstance() {
  CAppLock appLock;
  CClassFactory factory(appLock, [this] { return m_pMainWnd; });
  if (m_bRunEmbedded || m_bRunAutomated)
    factory.RegisterAll(QDBusConnection::sessionBus());
  else
    CClassFactory::UpdateRegistryAll(QDBusConnection::sessionBus());

  CPemtarDlg mainDlg;
  m_pMainWnd = &mainDlg;
  if (!m_droppedPaths.empty()) {
    // A zero timer fires once the modal loop runs, that is after the window
    // has been shown, so messages of the drop appear over it.
    QTimer::singleShot(0, &mainDlg, [this, &mainDlg] { mainDlg.OnDropFiles(m_droppedPaths); });
  }
  mainDlg.exec();
  if (mainDlg.AutoProxy() && mainDlg.isHidden()) {
    // Hiding a dialog ends its exec(). The window stays, hidden, until the
    // last controller lets go, and then ends as the close command ends it.
    QEventLoop hiddenLoop;
    QObject::connect(&appLock, &CAppLock::AllUnlocked, &hiddenLoop, &QEventLoop::quit);
    hiddenLoop.exec();
    mainDlg.reject();
  }
  m_pMainWnd = nullptr;
  return 0;
}
