#include "app/PemtarApp.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "app/AppLock.h"
#include "app/ClassFactory.h"
#include "page/PathTools.h"
#include "ui/PemtarDlg.h"

namespace {

struct SToolkitOption {
  const char* m_name;
  bool m_bValue;
};

// The options QApplication and its window system plugins take out of the
// command line, each with one dash or two and a value after it or after "=".
const SToolkitOption kToolkitOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},    {"qwindowtitle", true},  {"title", true},
    {"qwindowicon", true},     {"icon", true},        {"session", true},       {"display", true},
    {"name", true},            {"style", true},       {"stylesheet", true},    {"qmljsdebugger", true},
    {"reverse", false},        {"testability", false}, {"sync", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
};

// How many arguments a toolkit option takes up, itself included; 0 when
// `argument` is none.
int ToolkitOptionLength(const QByteArray& argument) {
  QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
  const int equals = name.indexOf('=');
  if (equals >= 0) name.truncate(equals);
  for (const SToolkitOption& option : kToolkitOptions) {
    if (name == option.m_name) return option.m_bValue && equals < 0 ? 2 : 1;
  }
  return 0;
}

}  // namespace

CPemtarApp::CPemtarApp(int argc, char** argv) {
  bool bOptions = true;
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (bOptions && argument == "--")
      bOptions = false;
    else if (bOptions && argument == "--help")
      m_bShowHelp = true;
    else if (bOptions && (argument == "--version" || argument == "-V"))
      m_bShowVersion = true;
    else if (bOptions && IsSwitch(argument, "Embedding"))
      m_bRunEmbedded = true;
    else if (bOptions && IsSwitch(argument, "Automation"))
      m_bRunAutomated = true;
    else if (bOptions && argument.startsWith('-') && argument != "-")
      TakeOption(argument, &i);
    else
      m_droppedPaths.push_back(DroppedPathOf(argument));
  }
}

void CPemtarApp::TakeOption(const QByteArray& argument, int* index) {
  if (const int length = ToolkitOptionLength(argument)) {
    *index += length - 1;
  } else if (m_unknownOption.isEmpty()) {
    m_unknownOption = argument;
  }
}

int CPemtarApp::ToolkitArgumentCount(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--") return i;
  }
  return argc;
}

QByteArray CPemtarApp::HelpText() {
  return "Usage: pemtar [PATH...]\n"
         "       pemtar -- PATH...\n"
         "Opens the Quorvane window. The PATHs, files and folders, are taken as one drop once\n"
         "the window is open.\n"
         "\n"
         "  --help       Show this help and exit.\n"
         "  -V, --version\n"
         "               Show the version and exit.\n"
         "  --           Take every later argument as a path, also one that begins with \"-\".\n"
         "  -Automation, -Embedding\n"
         "               Started for a controller on the session bus: offer Pemtar.Application\n"
         "               there. Also written with \"/\", in any case.\n"
         "\n"
         "Qt's own options, such as -style NAME or -platform NAME, are taken too. Every\n"
         "argument that does not begin with \"-\" is a path. pemtar-cli makes a page\n"
         "without the window.\n";
}

QByteArray CPemtarApp::VersionText() { return "pemtar " PEMTAR_VERSION "\n"; }

bool CPemtarApp::LoadToolkitTexts(QTranslator& translator) {
  return translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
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
