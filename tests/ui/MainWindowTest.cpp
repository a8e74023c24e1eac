/*
 * Drives the main dialog with simulated clicks, keys and dropped paths, then checks its controls,
 * the choices it holds and the values it leaves in the settings store. Tests that need stored
 * values write them before the dialog is built, because its constructor reads them. In the store a
 * ticked box is 0, the reverse of what the dialog holds in memory, so expected values look
 * inverted wherever the store is involved. A table of keys and layout members lets the tests walk
 * the same boxes in whichever dialog they have built.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest/QTest>

#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

// Ties a settings key to a member of the layout rather than to a widget, so one table serves each
// dialog a test creates.
struct SBox {
  const char* m_key;
  QCheckBox* CPemtarDlgLayout::*m_box;
};

// The seven type boxes plus the two that stay usable when all files are accepted. The field for
// other extensions is missing because it holds text and has to be checked by itself.
const SBox kBoxes[] = {
    {"m_bEx_All", &CPemtarDlgLayout::m_checkAll},   {"m_bEx_gif", &CPemtarDlgLayout::m_checkGif},
    {"m_bEx_html", &CPemtarDlgLayout::m_checkHtml}, {"m_bEx_jpg", &CPemtarDlgLayout::m_checkJpg},
    {"m_bEx_mid", &CPemtarDlgLayout::m_checkMid},   {"m_bEx_mov", &CPemtarDlgLayout::m_checkMov},
    {"m_bEx_mp3", &CPemtarDlgLayout::m_checkMp3},   {"m_bEx_mpg", &CPemtarDlgLayout::m_checkMpg},
    {"m_bFile_SubAll", &CPemtarDlgLayout::m_checkSubAll},
};

// The controls that the All box switches off. The All box itself is left out, since it must stay
// enabled to be unticked again, and so is the subfolder box, which applies to any file type.
std::vector<QWidget*> TypeControls(const CPemtarDlgLayout& c) {
  return {c.m_checkHtml, c.m_checkJpg, c.m_checkGif, c.m_checkMid,
          c.m_checkMp3,  c.m_checkMov, c.m_checkMpg, c.m_editOther};
}

class MainWindowTest : public UiTest {};

TEST_F(MainWindowTest, FirstRunShowsTheTemplateWithOnlyJpgAndSubfoldersTicked) {
  CPemtarDlg dlg;
  dlg.show();
  const CPemtarDlgLayout& c = dlg.Controls();

  EXPECT_EQ(dlg.windowTitle(), Text(SystemTexts::kMainCaption));
  for (const SBox& box : kBoxes) {
    SCOPED_TRACE(box.m_key);
    // QByteArray compares the characters; comparing the two const char pointers would only compare
    // addresses.
    const bool ticked = QByteArray(box.m_key) == "m_bEx_jpg" || QByteArray(box.m_key) == "m_bFile_SubAll";
    // The parentheses are needed because -> binds tighter than .*, while box.m_box is still
    // resolved first.
    EXPECT_EQ((c.*box.m_box)->isChecked(), ticked);
  }
  EXPECT_TRUE(c.m_editOther->text().isEmpty());
  for (QWidget* control : TypeControls(c)) EXPECT_TRUE(control->isEnabled());
  EXPECT_EQ(c.m_listFiles->model()->rowCount(), 0);

  // Enter in a QDialog presses the default button, which is why the Enter routes tested further
  // down end as Accepted.
  EXPECT_TRUE(c.m_buttonExit->isDefault());
  EXPECT_EQ(dlg.windowIcon().availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64),
                                                            QSize(128, 128), QSize(256, 256)}));
}

// A stored choice without a control would be stored as first read, whatever
// the user ticks.
TEST_F(MainWindowTest, EveryStoredChoiceHasOneControl) {
  CPemtarDlg dlg;
  ExpectOneControlEach(MainChoiceValues(), CPemtarDlg::Values(), dlg.Controls());
}

TEST_F(MainWindowTest, TheAllBoxGreysTheTypeControlsAndKeepsTheirState) {
  CPemtarDlg dlg;
  dlg.show();
  const CPemtarDlgLayout& c = dlg.Controls();
  // GIF starts unticked and JPG ticked, so the checks at the end cover both a state the user set
  // and one left at its default.
  QTest::mouseClick(c.m_checkGif, Qt::LeftButton);
  QTest::keyClicks(c.m_editOther, QStringLiteral("wrd"));
  QTest::mouseClick(c.m_checkAll, Qt::LeftButton);

  for (QWidget* control : TypeControls(c)) EXPECT_FALSE(control->isEnabled());
  EXPECT_TRUE(c.m_checkAll->isEnabled());
  EXPECT_TRUE(c.m_checkSubAll->isEnabled());
  // The held choice is 1 for a ticked box; only the stored form is inverted.
  EXPECT_EQ(dlg.Choices().m_bEx_All, 1);

  QTest::mouseClick(c.m_checkAll, Qt::LeftButton);
  for (QWidget* control : TypeControls(c)) EXPECT_TRUE(control->isEnabled());
  EXPECT_TRUE(c.m_checkGif->isChecked());
  EXPECT_TRUE(c.m_checkJpg->isChecked());
  EXPECT_EQ(c.m_editOther->text(), QStringLiteral("wrd"));
  EXPECT_EQ(dlg.Choices().m_bEx_All, 0);
}

// Only a stored 0 ticks a box: 1, -1 and 7 all leave it empty.
TEST_F(MainWindowTest, StoredFlagsReadInvertedAndAnythingButZeroIsNotTicked) {
  Store("m_bEx_gif", 0);
  Store("m_bEx_jpg", 1);
  Store("m_bEx_html", -1);
  // A plain conversion of this text to a number would give 0 and tick the box, so unreadable text
  // has to be told apart from a real zero.
  Store("m_bEx_mid", QStringLiteral("garbage"));
  Store("m_bFile_SubAll", 7);
  Store("m_sEx_other", QStringLiteral("wrd,xcl"));
  Store("m_bEx_All", 0);
  CPemtarDlg dlg;
  const CPemtarDlgLayout& c = dlg.Controls();

  EXPECT_TRUE(c.m_checkGif->isChecked());
  EXPECT_FALSE(c.m_checkJpg->isChecked());
  EXPECT_FALSE(c.m_checkHtml->isChecked());
  EXPECT_FALSE(c.m_checkMid->isChecked());
  EXPECT_FALSE(c.m_checkSubAll->isChecked());
  EXPECT_EQ(c.m_editOther->text(), QStringLiteral("wrd,xcl"));
  EXPECT_TRUE(c.m_checkAll->isChecked());
  // The type controls must be off from the start, without a click on the All box, when the stored
  // value has already ticked it.
  for (QWidget* control : TypeControls(c)) EXPECT_FALSE(control->isEnabled());
}

// Every way out stores the boxes as they stand, flags inverted, because each
// click has pulled them into the members already.
TEST_F(MainWindowTest, EveryWayOutEndsTheWindowAndStoresTheChoices) {
  // One way to leave the dialog and the result code it must give. Rejected routes are held to the
  // same stored values as accepted ones.
  struct SRoute {
    const char* m_name;
    std::function<void(CPemtarDlg&)> m_end;
    QDialog::DialogCode m_result;
  };
  const SRoute routes[] = {
      {"Enter in the other field",
       [](CPemtarDlg& dlg) { QTest::keyClick(dlg.Controls().m_editOther, Qt::Key_Return); }, QDialog::Accepted},
      {"Enter on a check box",
       [](CPemtarDlg& dlg) { QTest::keyClick(dlg.Controls().m_checkMov, Qt::Key_Enter); }, QDialog::Accepted},
      {"exit button", [](CPemtarDlg& dlg) { QTest::mouseClick(dlg.Controls().m_buttonExit, Qt::LeftButton); },
       QDialog::Accepted},
      {"access key X",
       [](CPemtarDlg& dlg) {
         // Access keys belong to the active window.
         dlg.activateWindow();
         // A failed ASSERT returns from this lambda only, so the checks after m_end still run for
         // the route.
         ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
         QTest::keyClick(&dlg, Qt::Key_X, Qt::AltModifier);
         // A button pressed by its access key shows itself pressed first.
         QTRY_VERIFY(!dlg.isVisible());
       },
       QDialog::Accepted},
      {"Escape", [](CPemtarDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }, QDialog::Rejected},
      {"close box", [](CPemtarDlg& dlg) { dlg.close(); }, QDialog::Rejected},
  };
  for (const SRoute& route : routes) {
    SCOPED_TRACE(route.m_name);
    // The clicks below toggle the boxes, so each route has to start from the first-run choices and
    // not from those the previous route stored.
    SetUp();
    {
      // The inner block destroys the dialog before the store is read, so the checks see what
      // outlives it.
      CPemtarDlg dlg;
      dlg.show();
      const CPemtarDlgLayout& c = dlg.Controls();
      QTest::mouseClick(c.m_checkGif, Qt::LeftButton);
      QTest::mouseClick(c.m_checkJpg, Qt::LeftButton);
      QTest::mouseClick(c.m_checkSubAll, Qt::LeftButton);
      QTest::keyClicks(c.m_editOther, QStringLiteral("wrd,bmp"));
      route.m_end(dlg);
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_EQ(dlg.result(), route.m_result);
    }
    for (const SBox& box : kBoxes) {
      SCOPED_TRACE(box.m_key);
      // Of these boxes GIF alone ends ticked and is stored as 0. JPG and the subfolder box were
      // clicked off and the rest never ticked, so they are stored as -1.
      EXPECT_EQ(StoredValue(box.m_key).toInt(), QByteArray(box.m_key) == "m_bEx_gif" ? 0 : -1);
    }
    EXPECT_EQ(StoredValue("m_sEx_other").toString(), QStringLiteral("wrd,bmp"));
  }
}

TEST_F(MainWindowTest, TabFollowsTheTemplatesOrder) {
  CPemtarDlg dlg;
  dlg.show();
  const CPemtarDlgLayout& c = dlg.Controls();
  // Compared element by element, so a control that is missing, added or swapped fails the test. A
  // new control in the dialog needs its place here.
  const std::vector<QWidget*> expected = {c.m_checkHtml,  c.m_checkJpg,    c.m_checkGif,    c.m_checkMid,
                                          c.m_checkMp3,   c.m_checkMov,    c.m_checkMpg,    c.m_checkAll,
                                          c.m_editOther,  c.m_listFiles,   c.m_checkSubAll, c.m_buttonClear,
                                          c.m_buttonCreate, c.m_buttonExit};
  EXPECT_EQ(TabChain(expected.front()), expected);
  EXPECT_EQ(TabbedChain(expected.front()), expected);
}

TEST_F(MainWindowTest, ClearEmptiesTheListAndLeavesTheFilter) {
  const QByteArray photo = m_folder.WriteFile("photo.jpg");
  CPemtarDlg dlg;
  dlg.show();
  const CPemtarDlgLayout& c = dlg.Controls();
  QTest::mouseClick(c.m_checkGif, Qt::LeftButton);
  // The same path twice gives two entries: the list keeps duplicates. The assertion below also
  // makes sure that there is something to clear.
  DropPaths(&dlg, {photo, photo});
  ASSERT_EQ(dlg.FileList().size(), 2u);

  QTest::mouseClick(c.m_buttonClear, Qt::LeftButton);
  EXPECT_TRUE(dlg.FileList().empty());
  EXPECT_EQ(c.m_listFiles->model()->rowCount(), 0);
  EXPECT_TRUE(c.m_checkGif->isChecked());
  EXPECT_TRUE(c.m_checkJpg->isChecked());
  EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
