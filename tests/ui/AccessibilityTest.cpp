#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <algorithm>

#include "ScriptedUser.h"
#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"
#include "ui/QtMessageBox.h"
#include "ui/TaskProgressDlg.h"

namespace {

class AccessibilityTest : public UiTest {};

QString Describe(QAccessibleInterface* iface) {
  QObject* object = iface->object();
  return QStringLiteral("%1 (role %2, '%3')")
      .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"))
      .arg(iface->role())
      .arg(object ? object->objectName() : QString());
}

// Every shown object under `iface` that has no role, or no name where a
// screen reader would read one. Frames that only hold others need no name
// of their own, nor do the parts of a scroll bar.
void Unnamed(QAccessibleInterface* iface, QStringList* found) {
  if (!iface || !iface->isValid() || iface->state().invisible) return;
  const QAccessible::Role role = iface->role();
  static const QAccessible::Role kHolders[] = {QAccessible::Client, QAccessible::Pane, QAccessible::Grouping,
                                               QAccessible::ScrollBar, QAccessible::Indicator};
  const bool bHolder = std::find(std::begin(kHolders), std::end(kHolders), role) != std::end(kHolders);
  if (role == QAccessible::NoRole || (!bHolder && iface->text(QAccessible::Name).trimmed().isEmpty()))
    found->push_back(Describe(iface));
  for (int i = 0; i < iface->childCount(); ++i) Unnamed(iface->child(i), found);
}

QStringList UnnamedIn(QWidget* window) {
  QStringList found;
  Unnamed(QAccessible::queryAccessibleInterface(window), &found);
  return found;
}

// The main window with entries, the settings dialog with its number field
// on, a progress window part way, and a message box: every control named,
// by its own text without the key, or by its label or frame.
TEST_F(AccessibilityTest, EveryWidgetOfEveryWindowHasANameAndARole) {
  CPemtarDlg dlg;
  dlg.show();
  const CPemtarDlgLayout& c = dlg.Controls();
  QListView* list = c.m_listFiles;
  EXPECT_EQ(list->accessibleName(), Text(SystemTexts::kListFilesName));
  EXPECT_EQ(list->accessibleDescription(), QStringLiteral("0件"));
  DropPaths(&dlg, {m_folder.WriteFile("a.jpg"), m_folder.WriteFile("b.jpg"), m_folder.WriteFile("a.jpg")});
  EXPECT_EQ(list->accessibleDescription(), QStringLiteral("3件"));
  EXPECT_EQ(UnnamedIn(&dlg), QStringList());
  QAccessibleInterface* other = QAccessible::queryAccessibleInterface(c.m_editOther);
  EXPECT_EQ(other->text(QAccessible::Name), QStringLiteral("その他(例：wrd,xcl,bmp)"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(c.m_buttonCreate)->text(QAccessible::Name), QStringLiteral("作成"));
  c.m_buttonClear->click();
  EXPECT_EQ(list->accessibleDescription(), QStringLiteral("0件"));

  CHtmlSettingsDlg settings;
  settings.show();
  settings.Controls().m_checkPerPage->click();
  EXPECT_EQ(UnnamedIn(&settings), QStringList());
  const CHtmlSettingsDlgLayout& s = settings.Controls();
  struct SNamed {
    QWidget* m_control;
    const char* m_name;
    const char* m_description;
  } const named[] = {
      {s.m_editPath, "保存パス：（相対時には基本パスとなります)", ""},
      {s.m_editTitle, "タイトル：", ""},
      {s.m_radioAbsolute, "絶対", "リンク：＊対象ファイルを動かさない人は絶対"},
      {s.m_radioNotShown, "表示しない", "ファイル名"},
      {s.m_editPerPage, "件ごと", ""},
      {s.m_checkSize, "サイズを表示", ""},
  };
  for (const SNamed& row : named) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row.m_control);
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(row.m_name));
    EXPECT_EQ(iface->text(QAccessible::Description), QString::fromUtf8(row.m_description));
  }

  // The bar is named by the status line and reads its value.
  CTaskProgressDlg progress(&dlg);
  progress.OpenWindow();
  progress.ShowStatus(Text(SystemTexts::kCreatingPage));
  progress.ShowProgress(40);
  EXPECT_EQ(UnnamedIn(&progress), QStringList());
  auto* bar = progress.findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  QAccessibleInterface* barInterface = QAccessible::queryAccessibleInterface(bar);
  EXPECT_EQ(barInterface->text(QAccessible::Name), Text(SystemTexts::kCreatingPage));
  ASSERT_NE(barInterface->valueInterface(), nullptr);
  EXPECT_EQ(barInterface->valueInterface()->currentValue().toInt(), 40);

  // A box is read as an alert: its caption, then its text.
  QStringList boxUnnamed;
  QString boxName, boxDescription;
  CScriptedUser user;
  user.OnModal<QMessageBox>(QStringLiteral("box"), [&](QMessageBox* box) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
    boxName = iface->text(QAccessible::Name);
    boxDescription = iface->text(QAccessible::Description);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    boxUnnamed = UnnamedIn(box);
    CScriptedUser::ClickLater(box->buttons().first());
  });
  CQtMessageBox(&dlg).Show(Text(SystemTexts::kPageCreatedOpen), Text(SystemTexts::kCaptionNotice),
                           EMessageButtons::YesNo);
  EXPECT_TRUE(user.Pending().isEmpty());
  EXPECT_EQ(boxName, Text(SystemTexts::kCaptionNotice));
  EXPECT_EQ(boxDescription, Text(SystemTexts::kPageCreatedOpen));
  EXPECT_EQ(boxUnnamed, QStringList());
}

}  // namespace
