/*
 * Starts the program inside the test process with -Automation and drives it from outside through
 * gdbus, dbus-send and a separate controller process. The program runs on the Qt thread and each
 * script on a second one, so the scripts touch the window only through OnMain and WaitUntil, while
 * the Qt thread stays free to answer their bus calls. A script first waits for the window, then
 * has an object created, then lets the object go and closes the window in one order or the other,
 * and checks when the program ends. The parameterized test runs once for each row of kLettingGo.
 */
#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "AutomationTest.h"
#include "Controller.h"
#include "QtPrinters.h"
#include "app/ActivationFile.h"
#include "app/AutomationNames.h"
#include "app/PemtarApp.h"
#include "platform/Profile.h"
#include "selection/MainChoices.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

const QString kBusName = QString::fromLatin1(AutomationNames::kBusName);
const QString kFactoryPath = QString::fromLatin1(AutomationNames::kFactoryPath);

class AutomatedStartTest : public AutomationTest {
 protected:
  // The program as the bus starts it.
  void RunAutomated(const std::function<void(CPemtarApp&)>& script) {
    // Writable arrays, since argv takes char pointers and not literals; declared before the app,
    // they outlive it.
    QByteArray program("pemtar"), automation("-Automation");
    char* argv[] = {program.data(), automation.data()};
    CPemtarApp app(2, argv);
    // ProgramEnded() turns true only after InitInstance has returned, so a script that waits for
    // the end waits for this call.
    Run([&] { EXPECT_EQ(app.InitInstance(), 0); }, [&] { script(app); });
  }

  // The pointer is tested first, as a script may ask before InitInstance has made the window.
  static bool WindowShows(CPemtarApp& app) { return app.MainWindow() && app.MainWindow()->isVisible(); }

  // Each gdbus run has a bus connection of its own, so this call comes from another unique name
  // than the controller that holds the object, and has to be refused.
  static void ReleaseAsStranger(const QString& server, const QString& path) {
    const SCommandResult release = CallMethod(server, path, QStringLiteral("Pemtar.Application.Reference.Release"));
    EXPECT_NE(release.m_nExitCode, 0);
    EXPECT_TRUE(release.m_error.contains(QLatin1String("org.freedesktop.DBus.Error.AccessDenied")))
        << release.m_error.toStdString();
  }
};

TEST_F(AutomatedStartTest, ServesOneObjectThatHoldsTheWindowUntilReleased) {
  RunAutomated([&](CPemtarApp& app) {
    ASSERT_TRUE(WaitUntil([&] { return WindowShows(app); }));
    const QString server = OwnName();
    EXPECT_EQ(NameOwner(kBusName), server);
    const SCommandResult classId =
        CallMethod(kBusName, kFactoryPath, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                   {QStringLiteral("Pemtar.Application.Factory"), QStringLiteral("ClassId")});
    // gdbus prints the variant that Properties.Get returns within a tuple, so the bare id has to
    // be wrapped as (<'id'>,) before the two compare equal.
    EXPECT_EQ(classId.m_output, QStringLiteral("(<'%1'>,)").arg(QLatin1String(AutomationNames::kClassId)));
    const SCommandResult interfaceId =
        CallMethod(kBusName, kFactoryPath, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                   {QStringLiteral("Pemtar.Application.Factory"), QStringLiteral("InterfaceId")});
    EXPECT_EQ(interfaceId.m_output, QStringLiteral("(<'%1'>,)").arg(QLatin1String(AutomationNames::kInterfaceId)));
    EXPECT_NE(classId.m_output, interfaceId.m_output);

    CController controller;
    const QString path = QStringLiteral("/Pemtar/Application/1");
    // The answer is the server's unique name, a space and the object path, such as ":1.4
    // /Pemtar/Application/1".
    ASSERT_EQ(controller.Ask(QStringLiteral("create")), server + QLatin1Char(' ') + path);
    OnMain([&] { EXPECT_NE(app.MainWindow()->AutoProxy(), nullptr); });
    // The well-known name is given up once the object exists, so the calls from here on go to the
    // unique name in `server`.
    EXPECT_EQ(NameOwner(kBusName), QString()) << "the name stays taken";

    const SCommandResult introspection =
        Gdbus({QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"), server,
               QStringLiteral("--object-path"), path});
    EXPECT_TRUE(introspection.m_output.contains(QLatin1String("interface Pemtar.Application {")));
    EXPECT_TRUE(introspection.m_output.contains(QLatin1String("Release();")));
    // The factory can still be reached under the unique name, but this process serves one object
    // only.
    const SCommandResult another =
        CallMethod(server, kFactoryPath, QStringLiteral("Pemtar.Application.Factory.CreateInstance"));
    EXPECT_TRUE(another.m_error.contains(QLatin1String("Pemtar.Application.Error.InUse")))
        << another.m_error.toStdString();
    ReleaseAsStranger(server, path);
    // Release takes no arguments; a call with some is refused as the bus
    // refuses wrong arguments, and releases nothing.
    const SCommandResult withArgument =
        CallMethod(server, path, QStringLiteral("Pemtar.Application.Reference.Release"), {QStringLiteral("'now'")});
    EXPECT_TRUE(withArgument.m_error.contains(QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")))
        << withArgument.m_error.toStdString();
    // Neither of the two refused calls may have taken the object from its controller.
    OnMain([&] { EXPECT_NE(app.MainWindow()->AutoProxy(), nullptr); });

    // Released while the window shows: the program goes on, and the window
    // closes as it always does.
    EXPECT_EQ(controller.Ask(QStringLiteral("release %1 %2").arg(server, path)), QStringLiteral("released"));
    // Polled, so that it does not matter whether the proxy goes before or after the answer is
    // sent.
    EXPECT_TRUE(WaitUntil([&] { return app.MainWindow()->AutoProxy() == nullptr; }));
    EXPECT_FALSE(ProgramEnded());
    OnMain([&] { app.MainWindow()->Controls().m_buttonExit->click(); });
    // The condition can still be asked after the program has returned, because Run goes on
    // processing events until the script is done.
    EXPECT_TRUE(WaitUntil([&] { return ProgramEnded(); }));
  });
  EXPECT_FALSE(QFile::exists(CActivationFile::Path())) << "an automated start rewrote the activation file";
}

// A controller that asks and leaves without waiting for the answer is gone
// before its object exists; it holds nothing, and the window closes as after
// a normal start.
TEST_F(AutomatedStartTest, AControllerGoneAtOnceHoldsNothing) {
  RunAutomated([&](CPemtarApp& app) {
    ASSERT_TRUE(WaitUntil([&] { return WindowShows(app); }));
    // Without --print-reply dbus-send does not wait for an answer; its status of 0 says only that
    // the call was sent.
    ASSERT_EQ(QProcess::execute(QStringLiteral("dbus-send"),
                                {QStringLiteral("--session"), QStringLiteral("--dest=") + kBusName,
                                 QStringLiteral("--type=method_call"), kFactoryPath,
                                 QStringLiteral("Pemtar.Application.Factory.CreateInstance")}),
              0);
    // The name going free is the sign that the call was handled. Without this wait the next check
    // could pass before any object was made.
    ASSERT_TRUE(WaitUntil([&] { return NameOwner(kBusName).isEmpty(); })) << "no object was made";
    EXPECT_TRUE(WaitUntil([&] { return app.MainWindow()->AutoProxy() == nullptr; }));
    OnMain([&] { QTest::keyClick(app.MainWindow(), Qt::Key_Escape); });
    EXPECT_TRUE(WaitUntil([&] { return ProgramEnded(); }));
  });
}

// One way to close the window while a controller holds its object, and how that controller then
// lets go.
struct SLettingGo {
  const char* m_name;
  // Called on the Qt thread, as it works on the window directly.
  std::function<void(CPemtarDlg&)> m_endWindow;
  bool m_bRelease;  // false: the controller goes away without releasing
};

// gtest finds this by its name and signature and shows the row's name in a failure instead of its
// raw bytes.
void PrintTo(const SLettingGo& lettingGo, std::ostream* os) { *os << lettingGo.m_name; }

class ControllerLetsGo : public AutomatedStartTest, public ::testing::WithParamInterface<SLettingGo> {};

TEST_P(ControllerLetsGo, EndsTheProgramWhoseWindowIsHidden) {
  RunAutomated([&](CPemtarApp& app) {
    ASSERT_TRUE(WaitUntil([&] { return WindowShows(app); }));
    const QString server = OwnName();
    CController controller;
    const QString created = controller.Ask(QStringLiteral("create"));
    // Everything after the first space is the path; the part before it is the server.
    const QString path = created.section(QLatin1Char(' '), 1);
    ASSERT_EQ(created.section(QLatin1Char(' '), 0, 0), server) << created.toStdString();
    OnMain([&] {
      // SetUp stored this box as 0, so one click has to bring it to 1, which the last line of the
      // test looks for in the profile.
      app.MainWindow()->Controls().m_checkGif->click();
      GetParam().m_endWindow(*app.MainWindow());
    });
    // Either outcome ends the wait, so a program that ends too early is reported by the next line
    // and not by a timeout. ProgramEnded() comes first, so the window is not asked for once the
    // program is over.
    ASSERT_TRUE(WaitUntil([&] { return ProgramEnded() || app.MainWindow()->isHidden(); }));
    ASSERT_FALSE(ProgramEnded()) << "the program ended with its window";
    // The refused call is served by the program, so it has gone on after the
    // window hid.
    ReleaseAsStranger(server, path);
    EXPECT_FALSE(ProgramEnded());
    OnMain([&] { EXPECT_NE(app.MainWindow(), nullptr); });

    // Leave sends no Release; the program has to notice by itself that the controller's connection
    // is gone.
    if (GetParam().m_bRelease)
      EXPECT_EQ(controller.Ask(QStringLiteral("release %1 %2").arg(server, path)), QStringLiteral("released"));
    else
      controller.Leave();
    EXPECT_TRUE(WaitUntil([&] { return ProgramEnded(); }));
  });
  EXPECT_EQ(LoadMainChoices(CProfileStore()).m_bEx_gif, 1) << "the choices were not stored";
}

const SLettingGo kLettingGo[] = {
    {"ExitButtonThenRelease", [](CPemtarDlg& dlg) { dlg.Controls().m_buttonExit->click(); }, true},
    {"EscapeThenControllerGone", [](CPemtarDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }, false},
    {"CloseCommandThenRelease", [](CPemtarDlg& dlg) { dlg.close(); }, true},
};

// The row's name becomes part of the test's name, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Ways, ControllerLetsGo, ::testing::ValuesIn(kLettingGo),
                         [](const ::testing::TestParamInfo<SLettingGo>& info) { return info.param.m_name; });

}  // namespace
