#include <QDBusConnection>
#include <QEventLoop>
#include <QPointer>

#include "AutomationTest.h"
#include "Controller.h"
#include "app/AppLock.h"
#include "app/ClassFactory.h"
#include "app/PemtarDlgAutoProxy.h"
#include "ui/PemtarDlg.h"

namespace {

using WindowFirstTest = AutomationTest;

// Under the address sanitizer a release that touched the window would stop
// the test here.
TEST_F(WindowFirstTest, ObjectOutlivesTheWindowAndItsReleaseTouchesNoWindow) {
  CAppLock appLock;
  QPointer<CPemtarDlg> mainDlg = new CPemtarDlg;
  CClassFactory factory(appLock, [&] { return mainDlg.data(); });
  QEventLoop served;
  Run(
      [&] {
        ASSERT_TRUE(factory.RegisterAll(QDBusConnection::sessionBus()));
        mainDlg->show();
        served.exec();
      },
      [&] {
        // The script starts with the program: the factory is on the bus
        // once the window shows, and not before.
        ASSERT_TRUE(WaitUntil([&] { return mainDlg && mainDlg->isVisible(); }));
        CController controller;
        const QString created = controller.Ask(QStringLiteral("create"));
        ASSERT_TRUE(created.startsWith(QLatin1Char(':'))) << created.toStdString();
        OnMain([&] {
          ASSERT_NE(mainDlg->AutoProxy(), nullptr);
          EXPECT_EQ(appLock.Count(), 1);
          delete mainDlg.data();
          auto* proxy = factory.findChild<CPemtarDlgAutoProxy*>();
          ASSERT_NE(proxy, nullptr);
          EXPECT_EQ(proxy->OwnerDialog(), nullptr);
        });
        EXPECT_EQ(controller.Ask(QStringLiteral("release ") + created), QStringLiteral("released"));
        EXPECT_TRUE(WaitUntil([&] { return appLock.Count() == 0; }));
        OnMain([&] {
          EXPECT_EQ(factory.findChild<CPemtarDlgAutoProxy*>(), nullptr);
          served.quit();
        });
      });
  delete mainDlg.data();
}

}  // namespace
