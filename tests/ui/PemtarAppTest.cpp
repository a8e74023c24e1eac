/*
 * Checks how the program starts: how it sorts its command line into switches, options and paths,
 * how it picks a portal and loads Qt's translation, and what it says when no platform plug-in
 * works. Most tests run a table of inputs through one function and compare the results. One test
 * runs the whole application object with a scripted user, because the call returns only after the
 * main window has closed. The last starts the built program as a separate process, since that
 * failure ends the process.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTranslator>
#include <algorithm>

#include "FileListPaths.h"
#include "ScriptedUser.h"
#include "UiTest.h"
#include "app/DesktopDialogs.h"
#include "app/PemtarApp.h"
#include "app/PlatformStart.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

class PemtarAppTest : public UiTest {
 protected:
  // The strings and the pointer array live only for this call, so the application object must not
  // keep pointers into either. The array has no closing null, which leaves the count as its only
  // bound.
  static CPemtarApp MakeApp(std::vector<QByteArray> arguments) {
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    return CPemtarApp(static_cast<int>(argv.size()), argv.data());
  }
};

// Run from "/", so that a relative argument's full path is known here.
TEST_F(PemtarAppTest, SwitchesOptionsAndPaths) {
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
  struct SCase {
    std::vector<QByteArray> m_arguments;
    bool m_bEmbedded, m_bAutomated, m_bHelp, m_bVersion;
    std::vector<QByteArray> m_paths;
    // Empty when no option is refused, so most rows can leave it out.
    QByteArray m_unknown = {};
  };
  // The switches match in either case and after "-" or "/", but only as whole words: "/Embeddings"
  // is a path. Full paths are built from "/", so a lone "-" becomes "/-", and "x/y/" loses its
  // closing slash while "/" keeps its own.
  const SCase cases[] = {
      {{"pemtar"}, false, false, false, false, {}},
      {{"pemtar", "-Embedding"}, true, false, false, false, {}},
      {{"pemtar", "/EMBEDDING", "a.jpg"}, true, false, false, false, {"/a.jpg"}},
      {{"pemtar", "-automation", "/x/b c.gif", "/Automation"}, false, true, false, false, {"/x/b c.gif"}},
      {{"pemtar", "/Embeddings", "/", "-", "x/y/"}, false, false, false, false, {"/Embeddings", "/", "/-", "/x/y"}},
      {{"pemtar", "--help"}, false, false, true, false, {}},
      {{"pemtar", "a.jpg", "--version"}, false, false, false, true, {"/a.jpg"}},
      {{"pemtar", "-V"}, false, false, false, true, {}},
      // Any other dash before "--" is an option, and the first unknown one
      // is refused; the toolkit's own are passed over with their values.
      {{"pemtar", "-style", "fusion", "--platform=xcb", "-reverse", "a.jpg"}, false, false, false, false, {"/a.jpg"}},
      {{"pemtar", "--Automation", "-Embeddings"}, false, false, false, false, {}, "--Automation"},
      {{"pemtar", "a.jpg", "-h", "--bogus"}, false, false, false, false, {"/a.jpg"}, "-h"},
      // After "--" everything is a path, the switches and a second "--" too.
      {{"pemtar", "-Embedding", "--", "-Automation", "--help", "--", "-x.jpg"},
       true,
       false,
       false,
       false,
       {"/-Automation", "/--help", "/--", "/-x.jpg"}},
  };
  for (const SCase& c : cases) {
    // The last argument serves as the row's label in a failure message.
    SCOPED_TRACE(c.m_arguments.back().toStdString());
    const CPemtarApp app = MakeApp(c.m_arguments);
    EXPECT_EQ(app.RunEmbedded(), c.m_bEmbedded);
    EXPECT_EQ(app.RunAutomated(), c.m_bAutomated);
    EXPECT_EQ(app.ShowHelp(), c.m_bHelp);
    EXPECT_EQ(app.ShowVersion(), c.m_bVersion);
    EXPECT_EQ(app.DroppedPaths(), c.m_paths);
    EXPECT_EQ(app.UnknownOption(), c.m_unknown);
  }
  QDir::setCurrent(before);
}

// The count includes the program's name. In the third row "--" ends the toolkit's share even where
// "-style" would expect its value, which leaves 2.
TEST_F(PemtarAppTest, TheToolkitSeesOnlyTheArgumentsBeforeTheFirstDoubleDash) {
  struct SCase {
    std::vector<QByteArray> m_arguments;
    int m_nToolkit;
  };
  const SCase cases[] = {
      {{"pemtar"}, 1},
      {{"pemtar", "-style", "fusion", "a.jpg"}, 4},
      {{"pemtar", "-style", "--", "-style"}, 2},
      {{"pemtar", "--", "--"}, 1},
  };
  for (const SCase& c : cases) {
    // The row is const and argv needs writable characters, so the arguments are copied first.
    std::vector<QByteArray> arguments = c.m_arguments;
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    EXPECT_EQ(CPemtarApp::ToolkitArgumentCount(static_cast<int>(argv.size()), argv.data()), c.m_nToolkit);
  }
}

// Which portal gives this desktop its file dialog.
TEST_F(PemtarAppTest, APortalOffersItsFileChooserToTheDesktopsItNames) {
  // The desktop names are in mixed case and the last has no closing semicolon. The first row still
  // matches "GNOME" to "gnome", and does so from the second place in the desktop list.
  const QByteArray gtk = "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                         "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.Print;\n"
                         "UseIn=gnome;Budgie\n";
  struct SCase {
    const char* m_name;
    QByteArray m_description;
    QStringList m_desktops;
    bool m_bOffered;
  };
  // A description without a UseIn line is offered everywhere, even when no desktop is set. One
  // with UseIn needs a match, so an empty desktop list gets nothing from it.
  const SCase cases[] = {
      {"named desktop", gtk, {QStringLiteral("ubuntu"), QStringLiteral("GNOME")}, true},
      {"another desktop", gtk, {QStringLiteral("LXDE")}, false},
      {"no desktop set", gtk, {}, false},
      {"for every desktop", "[portal]\nInterfaces=org.freedesktop.impl.portal.FileChooser;\n", {}, true},
      {"no file chooser", "[portal]\nInterfaces=org.freedesktop.impl.portal.Screenshot;\n", {}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    EXPECT_EQ(CDesktopDialogs::OffersFileChooser(c.m_description, c.m_desktops), c.m_bOffered);
  }
}

// The program's own texts are Japanese whatever the locale, and so are Qt's
// own dialogs once its translation is loaded.
TEST_F(PemtarAppTest, TheSaveDialogSpeaksJapanese) {
  QTranslator toolkitTexts;
  ASSERT_TRUE(CPemtarApp::LoadToolkitTexts(toolkitTexts)) << "install qt6-translations-l10n";
  QCoreApplication::installTranslator(&toolkitTexts);
  QFileDialog dialog;
  // A native dialog would be drawn by the desktop, with texts that do not come from Qt's
  // translation.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("名前を付けて保存"));
  EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), QStringLiteral("アドレス:"));
  EXPECT_EQ(dialog.labelText(QFileDialog::FileName), QStringLiteral("ファイル名(&N):"));
  EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("保存(&S)"));
  EXPECT_EQ(dialog.labelText(QFileDialog::Reject), QStringLiteral("キャンセル"));
  // An installed translator affects the whole process, so it is taken out before other tests run.
  QCoreApplication::removeTranslator(&toolkitTexts);
}

TEST_F(PemtarAppTest, PathsOnTheCommandLineArriveAsOneDropOnceTheWindowIsOpen) {
  const QByteArray photos = m_folder.MakeFolder("photos");
  m_folder.WriteFile("photos/one.jpg");
  m_folder.WriteFile("photos/two.JPG");
  m_folder.WriteFile("photos/skip.txt");
  const QByteArray loose = m_folder.WriteFile("loose.jpeg");
  // The two switches stand between the paths on purpose: they must not turn up in the drop or
  // split it.
  CPemtarApp app = MakeApp({"pemtar", "-Embedding", photos, "/Automation", loose});

  std::vector<QByteArray> listed;
  bool wasVisible = false;
  CScriptedUser user;
  user.Then(
      QStringLiteral("main window with its list"),
      []() -> QWidget* {
        auto* dlg = qobject_cast<CPemtarDlg*>(CScriptedUser::ActiveModal());
        // Gives nothing until the list has entries. The paths arrive after the window opens, so
        // the window alone would be too early a sign. A null or different modal widget fails the
        // cast and is passed over too.
        return dlg && !dlg->FileList().empty() ? dlg : nullptr;
      },
      [&](QWidget* widget) {
        // The cast needs no check, as the step above returns nothing but a CPemtarDlg.
        auto* dlg = static_cast<CPemtarDlg*>(widget);
        wasVisible = dlg->isVisible();
        // Copied out here because the dialog no longer exists once InitInstance has returned.
        listed = PathsOf(dlg->FileList());
        EXPECT_EQ(app.MainWindow(), dlg);
        // This click ends the modal dialog; without it InitInstance would not return.
        CScriptedUser::ClickLater(dlg->Controls().m_buttonExit);
      });
  EXPECT_EQ(app.InitInstance(), 0);

  // Shows that the scripted step really ran, and with it the expectation inside.
  EXPECT_TRUE(user.Pending().isEmpty());
  EXPECT_TRUE(wasVisible);
  EXPECT_EQ(app.MainWindow(), nullptr);
  // Two from the folder, where "two.JPG" matches despite its capitals and "skip.txt" is left out,
  // and the loose file.
  ASSERT_EQ(listed.size(), 3u);
  // The arguments keep their order, so the loose file comes after the folder's files. Within the
  // folder no order is promised, hence the sort before comparing.
  EXPECT_EQ(listed.back(), loose);
  std::vector<QByteArray> scanned(listed.begin(), listed.end() - 1);
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<QByteArray>{photos + "/one.jpg", photos + "/two.JPG"}));
  // Leaving by the exit button stored the choices, and 0 stands for ticked.
  EXPECT_EQ(StoredValue("m_bEx_jpg").toInt(), 0);
}

// What Qt says of the plug-ins it tried becomes one line that names the
// first one that is not installed, and the package that brings it.
TEST_F(PemtarAppTest, APlatformPluginThatIsNotInstalledIsNamedWithItsPackage) {
  // These copy the wording of Qt's own messages, which is what Note has to recognise. The
  // difference between "find" and "load" decides whether a plug-in counts as missing.
  const QString notFound = QStringLiteral("Could not find the Qt platform plugin \"%1\" in \"\"");
  const QString notLoaded = QStringLiteral("Could not load the Qt platform plugin \"%1\" in \"\" even though it was found.");
  struct SRow {
    const char* m_what;
    QStringList m_messages;
    // In the first row xcb was found but failed, so the missing wayland plug-in is the one to
    // name. When xcb itself is missing, the advice to switch to it is dropped. When nothing is
    // missing, the display is to blame.
    QByteArray m_text;
  } const rows[] = {
      {"a Wayland session without the plug-in, no X server",
       {notFound.arg(QStringLiteral("wayland")), notLoaded.arg(QStringLiteral("xcb"))},
       "pemtar: Qt's wayland platform plug-in is not installed (qt6-wayland); set QT_QPA_PLATFORM=xcb to use X11\n"},
      {"a name Debian has no package for",
       {notFound.arg(QStringLiteral("nosuch"))},
       "pemtar: Qt's nosuch platform plug-in is not installed; set QT_QPA_PLATFORM=xcb to use X11\n"},
      {"X's own plug-in missing", {notFound.arg(QStringLiteral("xcb"))},
       "pemtar: Qt's xcb platform plug-in is not installed (libqt6gui6)\n"},
      {"plug-ins there but no display",
       {notLoaded.arg(QStringLiteral("wayland")), notLoaded.arg(QStringLiteral("xcb"))},
       "pemtar: cannot open the display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)\n"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_what);
    // A new object for each row, so that messages noted for one row cannot decide the text of the
    // next.
    CPlatformStart start;
    for (const QString& message : row.m_messages) start.Note(message);
    EXPECT_EQ(start.FailureText(), row.m_text);
  }
}

// The program itself, with Qt's own messages: one line and status 1, where
// Qt would abort.
TEST_F(PemtarAppTest, APlatformThatCannotStartEndsWithOneLineAndStatus1) {
  struct SRow {
    const char* m_platform;
    QByteArray m_text;
  } const rows[] = {
      {"nosuch", "pemtar: Qt's nosuch platform plug-in is not installed; set QT_QPA_PLATFORM=xcb to use X11\n"},
      {"xcb", "pemtar: cannot open the display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)\n"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_platform);
    QProcess pemtar;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both variables gone the xcb plug-in has no display to open, even when the tests
    // themselves run on a desktop.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(row.m_platform));
    pemtar.setProcessEnvironment(environment);
    // PEMTAR_GUI is a macro that must expand to a string literal, as QStringLiteral takes nothing
    // else.
    pemtar.start(QStringLiteral(PEMTAR_GUI), {});
    ASSERT_TRUE(pemtar.waitForFinished(30000));
    // An abort would show up as CrashExit, so this separates a deliberate exit with status 1 from
    // a crash.
    EXPECT_EQ(pemtar.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(pemtar.exitCode(), 1);
    // The whole error output is compared, so any line of Qt's own beside the program's would fail
    // the test.
    EXPECT_EQ(pemtar.readAllStandardError(), row.m_text);
  }
}

}  // namespace
