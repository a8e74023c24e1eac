/*
 * Starts the program normally and with each automation switch where there is no session bus, and
 * expects a window that works as usual, a message on standard error only when automation was asked
 * for, and no activation file.
 */
#include <QFile>
#include <QPushButton>

#include "AutomationTest.h"
#include "app/ActivationFile.h"
#include "app/PemtarApp.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

// run-on-own-bus.sh starts no bus for this suite.
class NoSessionBus : public AutomationTest {};

TEST_F(NoSessionBus, EitherStartShowsTheWindowAndRegistersNothing) {
  ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
  struct SCase {
    const char* m_switch;
    bool m_bSaysSo;
  };
  const SCase cases[] = {{nullptr, false}, {"-Automation", true}, {"/embedding", true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_switch ? c.m_switch : "normal start");
    QByteArray program("pemtar"), option(c.m_switch ? c.m_switch : "");
    // The second entry is always there, but the count passed to the app covers it only when the
    // row has a switch.
    char* argv[] = {program.data(), option.data()};
    CPemtarApp app(c.m_switch ? 2 : 1, argv);
    testing::internal::CaptureStderr();
    Run([&] { EXPECT_EQ(app.InitInstance(), 0); },
        [&] {
          // gtest keeps its traces per thread, so the script's thread needs one of its own.
          SCOPED_TRACE(c.m_switch ? c.m_switch : "normal start");
          ASSERT_TRUE(WaitUntil([&] { return app.MainWindow() && app.MainWindow()->isVisible(); }));
          OnMain([&] { app.MainWindow()->Controls().m_buttonExit->click(); });
          EXPECT_TRUE(WaitUntil([&] { return ProgramEnded(); }));
        });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("pemtar: no D-Bus session bus") != std::string::npos, c.m_bSaysSo) << said;
    EXPECT_FALSE(QFile::exists(CActivationFile::Path()));
  }
}

}  // namespace
