#include <QPushButton>
#include <algorithm>

#include "ScriptedUser.h"
#include "UiTest.h"
#include "app/PemtarApp.h"
#include "selection/DropIntake.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

class PemtarAppTest : public UiTest {
 protected:
  static CPemtarApp MakeApp(std::vector<QByteArray> arguments) {
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) argv.push_back(argument.data());
    return CPemtarApp(static_cast<int>(argv.size()), argv.data());
  }
};

TEST_F(PemtarAppTest, AutomationSwitchesAreNeverPaths) {
  struct SCase {
    std::vector<QByteArray> m_arguments;
    bool m_bEmbedded, m_bAutomated;
    std::vector<QByteArray> m_paths;
  };
  const SCase cases[] = {
      {{"pemtar"}, false, false, {}},
      {{"pemtar", "-Embedding"}, true, false, {}},
      {{"pemtar", "/EMBEDDING", "a.jpg"}, true, false, {DroppedPathOf("a.jpg")}},
      {{"pemtar", "-automation", "/x/b c.gif", "/Automation"}, false, true, {"/x/b c.gif"}},
      {{"pemtar", "--Automation", "-Embeddings", "/", "-"},
       false,
       false,
       {DroppedPathOf("--Automation"), DroppedPathOf("-Embeddings"), "/", DroppedPathOf("-")}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_arguments.back().toStdString());
    const CPemtarApp app = MakeApp(c.m_arguments);
    EXPECT_EQ(app.RunEmbedded(), c.m_bEmbedded);
    EXPECT_EQ(app.RunAutomated(), c.m_bAutomated);
    EXPECT_EQ(app.DroppedPaths(), c.m_paths);
  }
}

TEST_F(PemtarAppTest, PathsOnTheCommandLineArriveAsOneDropOnceTheWindowIsOpen) {
  const QByteArray photos = m_folder.MakeFolder("photos");
  m_folder.WriteFile("photos/one.jpg");
  m_folder.WriteFile("photos/two.JPG");
  m_folder.WriteFile("photos/skip.txt");
  const QByteArray loose = m_folder.WriteFile("loose.jpeg");
  CPemtarApp app = MakeApp({"pemtar", "-Embedding", photos, "/Automation", loose});

  std::vector<QByteArray> listed;
  bool wasVisible = false;
  CScriptedUser user;
  user.Then(
      QStringLiteral("main window with its list"),
      []() -> QWidget* {
        auto* dlg = qobject_cast<CPemtarDlg*>(CScriptedUser::ActiveModal());
        return dlg && !dlg->FileList().empty() ? dlg : nullptr;
      },
      [&](QWidget* widget) {
        auto* dlg = static_cast<CPemtarDlg*>(widget);
        wasVisible = dlg->isVisible();
        listed = dlg->FileList();
        EXPECT_EQ(app.MainWindow(), dlg);
        CScriptedUser::ClickLater(dlg->Controls().m_buttonExit);
      });
  EXPECT_EQ(app.InitInstance(), 0);

  EXPECT_TRUE(user.Pending().isEmpty());
  EXPECT_TRUE(wasVisible);
  EXPECT_EQ(app.MainWindow(), nullptr);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.back(), loose);
  std::vector<QByteArray> scanned(listed.begin(), listed.end() - 1);
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<QByteArray>{photos + "/one.jpg", photos + "/two.JPG"}));
  EXPECT_EQ(StoredValue("m_bEx_jpg").toInt(), 0);
}

}  // namespace
