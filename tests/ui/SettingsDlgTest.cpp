/*
 * Drives the page settings dialog as a user would, with keys, clicks and scripted answers, and
 * checks its controls, the settings it hands back and the values left in the profile. Many tests
 * store values first and then build the dialog, which reads them while it is constructed. They run
 * it modally with a CScriptedUser, whose steps act from within exec(). Tick boxes are stored in
 * another form than SPageSettings holds them, so both sides are checked. OK is refused while the
 * path is empty, so a test that ends with OK has to store or type one.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QSpinBox>
#include <QTreeView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <algorithm>
#include <map>

#include "ScriptedUser.h"
#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/TemplateGroupBox.h"

namespace {

// Adds a modal run to the shared fixture for tests where one step on the dialog is enough. Tests
// that also meet message boxes or file dialogs set up their own CScriptedUser with a step for each
// window.
class SettingsDlgTest : public UiTest {
 protected:
  // Runs the dialog modally, as the Create command does, with `act` as the
  // user; returns how it ended.
  int RunWith(CHtmlSettingsDlg& dlg, std::function<void(CHtmlSettingsDlg*)> act) {
    // The user must exist with its step queued before exec(), which does not return until the
    // dialog closes. So `act` has to end the dialog itself, by a button, Return or Escape.
    CScriptedUser user;
    user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"), act);
    const int result = dlg.exec();
    // A step left over means that its window never came up, so `act` and the checks inside it did
    // not run.
    EXPECT_TRUE(user.Pending().isEmpty());
    return result;
  }
};

// Starts from the empty profile that SetUp leaves. Of the boxes checked here, the size and the two
// dates start ticked. OK with an empty path then has to bring up one message, leave the dialog
// open and store nothing.
TEST_F(SettingsDlgTest, FirstRunTicksEverythingAndRefusesAnEmptyPath) {
  CHtmlSettingsDlg dlg;
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  EXPECT_EQ(dlg.windowTitle(), Text(SystemTexts::kSettingsCaption));
  EXPECT_TRUE(c.m_checkSize->isChecked());
  EXPECT_TRUE(c.m_checkCreateDay->isChecked());
  EXPECT_TRUE(c.m_checkRenewalDay->isChecked());
  EXPECT_FALSE(c.m_checkThumbnail->isChecked());
  EXPECT_FALSE(c.m_checkPlayer->isChecked());
  EXPECT_FALSE(c.m_checkViewer->isChecked());
  EXPECT_TRUE(c.m_radioRelative->isChecked());
  EXPECT_TRUE(c.m_radioNameOnly->isChecked());
  EXPECT_TRUE(c.m_editPath->text().isEmpty());
  EXPECT_TRUE(c.m_editTitle->text().isEmpty());
  EXPECT_TRUE(c.m_buttonRun->isDefault());

  // Three steps in order: press OK, answer the message, then wait until the dialog is the active
  // modal window again. While the message is up the last finder returns null, so that step cannot
  // run too early.
  CScriptedUser user;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"),
                                 [](CHtmlSettingsDlg* shown) { CScriptedUser::ClickLater(shown->Controls().m_buttonRun); });
  user.AnswerBox(QStringLiteral("OK"));
  bool stillOpen = false;
  user.Then(
      QStringLiteral("settings dialog again"), [&dlg] { return CScriptedUser::ActiveModal() == &dlg ? &dlg : nullptr; },
      [&stillOpen](QWidget* shown) {
        stillOpen = shown->isVisible();
        CScriptedUser::ClickLater(static_cast<CHtmlSettingsDlg*>(shown)->Controls().m_buttonCancel);
      });
  // Rejected comes from the Cancel of the last step. Had the first OK gone through, exec() would
  // have returned Accepted with two steps still pending.
  EXPECT_EQ(dlg.exec(), QDialog::Rejected);
  EXPECT_TRUE(user.Pending().isEmpty());
  EXPECT_TRUE(stillOpen);
  // Stops the test if no box was recorded, since the next lines index the first one.
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].m_text, Text(SystemTexts::kNoSavePath));
  EXPECT_EQ(user.Boxes()[0].m_caption, Text(SystemTexts::kCaptionError1));
  EXPECT_FALSE(StoredValue("m_sPath").isValid());
}

// Tab stops once in each radio group, at its selected button, which the
// arrow keys move; the rest follows the frames top to bottom.
TEST_F(SettingsDlgTest, TabReachesEveryGroupInReadingOrder) {
  // Shown without exec(), because the test sends the keys itself and needs no scripted user.
  CHtmlSettingsDlg dlg;
  dlg.show();
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  // Left out are the radio buttons that are not selected and the number field, which is disabled
  // until its box is ticked: Tab stops at neither.
  std::vector<QWidget*> expected = {c.m_editPath,        c.m_buttonBrowse,   c.m_radioRelative,  c.m_editTitle,
                                    c.m_radioNameOnly,   c.m_checkSize,      c.m_checkCreateDay, c.m_checkRenewalDay,
                                    c.m_checkTaken,      c.m_checkDimensions, c.m_checkDuration, c.m_checkViewer,
                                    c.m_checkThumbnail,  c.m_checkPlayer,    c.m_checkPerPage,   c.m_checkAlbums,
                                    c.m_buttonRun,       c.m_buttonCancel};
  // The order is checked in two ways: TabbedChain presses Tab and follows the focus, TabChain
  // walks Qt's focus chain and keeps what has a Tab focus policy. The second matches only if the
  // unselected radio buttons, visible and enabled though they are, lack that policy.
  EXPECT_EQ(TabbedChain(expected.front()), expected);
  EXPECT_EQ(TabChain(expected.front()), expected);

  // Down and Right select the next button, round at the end; Left and Up
  // the one before. Tab then stops at the newly selected buttons.
  c.m_radioRelative->setFocus(Qt::TabFocusReason);
  QTest::keyClick(c.m_radioRelative, Qt::Key_Down);
  EXPECT_TRUE(c.m_radioAbsolute->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), c.m_radioAbsolute);
  c.m_radioNameOnly->setFocus(Qt::TabFocusReason);
  // With name only, full path and not shown in the group, three Rights go to full path, to not
  // shown and round to name only, and Up then goes back round to not shown. Each key is sent to
  // the widget that has the focus at that moment.
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up}) {
    QTest::keyClick(QApplication::focusWidget(), key);
  }
  EXPECT_TRUE(c.m_radioNotShown->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), c.m_radioNotShown);
  // Places 2 and 4 are the stops of the two radio groups. The button there changes, the place in
  // the order does not.
  expected[2] = c.m_radioAbsolute;
  expected[4] = c.m_radioNotShown;
  EXPECT_EQ(TabbedChain(expected.front()), expected);

  // The number field, once its box is ticked, right after the box.
  c.m_checkPerPage->click();
  // Place 15 is right behind the page box at 14, so the albums box and the two buttons each move
  // on by one.
  expected.insert(expected.begin() + 15, c.m_editPerPage);
  EXPECT_EQ(TabbedChain(expected.front()), expected);
}

// With no button selected, Tab stops at the group's first, and an arrow
// selects as it moves.
TEST_F(SettingsDlgTest, AGroupWithNothingSelectedIsEnteredAtItsFirstButton) {
  // 7 is the number of no button, so the dialog opens with neither link button selected.
  Store("m_nPath", 7);
  CHtmlSettingsDlg dlg;
  dlg.show();
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  const std::vector<QWidget*> chain = TabbedChain(c.m_buttonBrowse);
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain[1], c.m_radioRelative);
  EXPECT_FALSE(c.m_radioRelative->isChecked());
  // TabbedChain has gone once round, so the focus is back on the browse button. Tab enters the
  // group at the relative button without selecting it, and Left goes round from the first button
  // to the last, the absolute one, and selects it.
  QTest::keyClick(c.m_buttonBrowse, Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_TRUE(c.m_radioAbsolute->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), c.m_radioAbsolute);
}

TEST_F(SettingsDlgTest, RadioGroupsAreExclusiveAndOkStoresAllSevenValues) {
  CHtmlSettingsDlg dlg;
  const int result = RunWith(dlg, [](CHtmlSettingsDlg* shown) {
    const CHtmlSettingsDlgLayout& c = shown->Controls();
    // Three spaces count as a path: the refusal is for an empty one, and the text is handed on and
    // stored untrimmed.
    QTest::keyClicks(c.m_editPath, QStringLiteral("   "));
    QTest::mouseClick(c.m_radioAbsolute, Qt::LeftButton);
    QTest::mouseClick(c.m_radioNotShown, Qt::LeftButton);
    QTest::keyClicks(c.m_editTitle, QStringLiteral("<My & files>"));
    QTest::mouseClick(c.m_checkCreateDay, Qt::LeftButton);
    EXPECT_FALSE(c.m_radioRelative->isChecked());
    EXPECT_FALSE(c.m_radioNameOnly->isChecked());
    EXPECT_FALSE(c.m_radioFullPath->isChecked());
    // Return in a line edit presses the dialog's default button, which is the run button, so no
    // click is needed to end the run.
    QTest::keyClick(c.m_editTitle, Qt::Key_Return);
  });
  ASSERT_EQ(result, QDialog::Accepted);

  const SPageSettings& settings = dlg.PageSettings();
  EXPECT_EQ(settings.m_sPath, QStringLiteral("   "));
  EXPECT_EQ(settings.m_nPath, 1);
  EXPECT_EQ(settings.m_sTitle, QStringLiteral("<My & files>"));
  EXPECT_EQ(settings.m_nFileName, 2);
  EXPECT_EQ(settings.m_bSize, 1);
  EXPECT_EQ(settings.m_bCreateDay, 0);
  EXPECT_EQ(settings.m_bRenewalDay, 1);

  EXPECT_EQ(StoredValue("m_sPath").toString(), QStringLiteral("   "));
  EXPECT_EQ(StoredValue("m_nPath").toInt(), 1);
  EXPECT_EQ(StoredValue("m_sTitle").toString(), QStringLiteral("<My & files>"));
  EXPECT_EQ(StoredValue("m_nFileName").toInt(), 2);
  // A box is stored one lower than in the settings: the size box, left ticked, is 1 there and 0
  // here; the creation date, unticked by the click, is 0 there and -1 here. The two radio choices
  // are stored as they are.
  EXPECT_EQ(StoredValue("m_bSize").toInt(), 0);
  EXPECT_EQ(StoredValue("m_bCreateDay").toInt(), -1);
  EXPECT_EQ(StoredValue("m_bRenewalDay").toInt(), 0);
  EXPECT_EQ(StoredValue("m_bThumbnail").toInt(), -1);
  EXPECT_EQ(StoredValue("m_bPlayer").toInt(), -1);
  EXPECT_EQ(StoredValue("m_bViewer").toInt(), -1);
}

// The new row's boxes answer their access keys, which no other control of
// the dialog uses, and are stored as the other boxes are.
TEST_F(SettingsDlgTest, MediaAndViewerBoxesTakeTheirKeysAndAreStored) {
  // Without a stored path OK would be refused with a message that no step here answers.
  Store("m_sPath", QStringLiteral("/srv/page.htm"));
  CHtmlSettingsDlg dlg;
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  EXPECT_EQ(c.m_checkThumbnail->text(), QStringLiteral("サムネイルで表示(&T)"));
  EXPECT_EQ(c.m_checkPlayer->text(), QStringLiteral("ブラウザで再生(&P)"));
  EXPECT_EQ(c.m_checkViewer->text(), QStringLiteral("検索と並べ替え(&V)"));
  QString keys;
  // Collects the letter behind the ampersand of each button, check boxes and radio buttons
  // included. In the sorted string a letter used twice would stand there as a pair, so a clash
  // fails the comparison, and so does a key that is added or changed.
  for (const QAbstractButton* button : dlg.findChildren<QAbstractButton*>()) {
    const int amp = button->text().indexOf(QLatin1Char('&'));
    if (amp >= 0) keys += button->text().at(amp + 1).toUpper();
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, QStringLiteral("CDEFGKMOPRTUVZ"));

  // Below the update-date box, above the buttons, as a row of its own.
  EXPECT_GT(c.m_checkThumbnail->y(), c.m_checkRenewalDay->geometry().bottom());
  EXPECT_EQ(c.m_checkPlayer->y(), c.m_checkThumbnail->y());
  EXPECT_GT(c.m_buttonRun->y(), c.m_checkThumbnail->geometry().bottom());
  // geometry() is relative to a widget's parent, so these comparisons mean something only while
  // the frame and the boxes have the same parent.
  EXPECT_TRUE(c.m_groupHtmlStyle->geometry().contains(c.m_checkPlayer->geometry()));
  // The viewer's box above the player box, under the facts' boxes.
  EXPECT_GT(c.m_checkViewer->y(), c.m_checkDuration->geometry().bottom());
  EXPECT_LT(c.m_checkViewer->geometry().bottom(), c.m_checkPlayer->y());
  EXPECT_EQ(c.m_checkViewer->x(), c.m_checkPlayer->x());
  EXPECT_GT(c.m_checkViewer->x(), c.m_checkRenewalDay->geometry().right());
  EXPECT_TRUE(c.m_groupHtmlStyle->geometry().contains(c.m_checkViewer->geometry()));

  const int result = RunWith(dlg, [](CHtmlSettingsDlg* shown) {
    shown->activateWindow();
    // Access keys work as shortcuts, which need the active window, so the keys are not sent before
    // the activation has arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    const CHtmlSettingsDlgLayout& c = shown->Controls();
    QTest::keyClick(shown, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(shown, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(shown, Qt::Key_V, Qt::AltModifier);
    // A box ticked by its access key shows itself pressed first.
    for (int i = 0; i < 100 && !(c.m_checkThumbnail->isChecked() && c.m_checkPlayer->isChecked() &&
                                 c.m_checkViewer->isChecked());
         ++i)
      QTest::qWait(10);
    // The wait above gives up after 100 rounds of 10 ms, about a second, so a box that was never
    // ticked is reported here instead of holding up the test.
    EXPECT_TRUE(c.m_checkThumbnail->isChecked());
    EXPECT_TRUE(c.m_checkPlayer->isChecked());
    EXPECT_TRUE(c.m_checkViewer->isChecked());
    CScriptedUser::ClickLater(c.m_buttonRun);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dlg.PageSettings().m_bThumbnail, 1);
  EXPECT_EQ(dlg.PageSettings().m_bPlayer, 1);
  EXPECT_EQ(StoredValue("m_bThumbnail").toInt(), 0);
  EXPECT_EQ(StoredValue("m_bPlayer").toInt(), 0);
  EXPECT_EQ(dlg.PageSettings().m_bViewer, 1);
  EXPECT_EQ(StoredValue("m_bViewer").toInt(), 0);
  // A new dialog reads the profile again, which shows that a stored 0 comes back as a tick.
  EXPECT_TRUE(CHtmlSettingsDlg(nullptr).Controls().m_checkThumbnail->isChecked());
  EXPECT_TRUE(CHtmlSettingsDlg(nullptr).Controls().m_checkViewer->isChecked());
}

// The facts' boxes, unticked at first, stand beside the size and date
// boxes row for row, and are stored as they are.
TEST_F(SettingsDlgTest, FactBoxesStandBesideTheDetailsAndAreStored) {
  Store("m_sPath", QStringLiteral("/srv/page.htm"));
  CHtmlSettingsDlg dlg;
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  // Ties each fact box to the detail box it stands beside, its text, its key in the profile and
  // the member that holds it in SPageSettings, so that the same loops check all three.
  struct SBox {
    QCheckBox* m_box;
    QCheckBox* m_beside;
    const char* m_text;
    const char* m_key;
    int SPageSettings::*m_flag;
  } const boxes[] = {
      {c.m_checkTaken, c.m_checkSize, "撮影日を表示(&K)", "m_bTaken", &SPageSettings::m_bTaken},
      {c.m_checkDimensions, c.m_checkCreateDay, "寸法を表示(&M)", "m_bDimensions", &SPageSettings::m_bDimensions},
      {c.m_checkDuration, c.m_checkRenewalDay, "長さを表示(&G)", "m_bDuration", &SPageSettings::m_bDuration},
  };
  for (const SBox& box : boxes) {
    SCOPED_TRACE(box.m_key);
    EXPECT_EQ(box.m_box->text(), QString::fromUtf8(box.m_text));
    EXPECT_FALSE(box.m_box->isChecked());
    EXPECT_EQ(box.m_box->y(), box.m_beside->y());
    EXPECT_GT(box.m_box->x(), box.m_beside->geometry().right());
    // The left edge is that of the player box, so the fact boxes and the boxes below them form one
    // column.
    EXPECT_EQ(box.m_box->x(), c.m_checkPlayer->x());
    EXPECT_TRUE(c.m_groupHtmlStyle->geometry().contains(box.m_box->geometry()));
  }

  // Ticking one box leaves the others as they were.
  const int result = RunWith(dlg, [](CHtmlSettingsDlg* shown) {
    const CHtmlSettingsDlgLayout& shownControls = shown->Controls();
    QTest::mouseClick(shownControls.m_checkTaken, Qt::LeftButton);
    QTest::mouseClick(shownControls.m_checkDuration, Qt::LeftButton);
    CScriptedUser::ClickLater(shownControls.m_buttonRun);
  });
  ASSERT_EQ(result, QDialog::Accepted);
  for (const SBox& box : boxes) {
    SCOPED_TRACE(box.m_key);
    // The dimensions box is the one that was not clicked, so it is expected at 0 in the settings
    // and -1 in the profile, the other two at 1 and 0.
    const bool bTicked = box.m_box != c.m_checkDimensions;
    EXPECT_EQ(dlg.PageSettings().*box.m_flag, bTicked ? 1 : 0);
    EXPECT_EQ(StoredValue(box.m_key).toInt(), bTicked ? 0 : -1);
  }
  const CHtmlSettingsDlg again(nullptr);
  EXPECT_TRUE(again.Controls().m_checkTaken->isChecked());
  EXPECT_FALSE(again.Controls().m_checkDimensions->isChecked());
  EXPECT_TRUE(again.Controls().m_checkDuration->isChecked());
}

// The pages' row: its box turns the number field on, which shows 1000 when
// first ticked; the number is stored while the box is ticked, 0 while not.
TEST_F(SettingsDlgTest, PagesRowTurnsItsNumberOnAndIsStored) {
  Store("m_sPath", QStringLiteral("/srv/page.htm"));
  {
    CHtmlSettingsDlg dlg;
    const CHtmlSettingsDlgLayout& c = dlg.Controls();
    EXPECT_EQ(c.m_checkPerPage->text(), QStringLiteral("ページを分ける(&D)"));
    EXPECT_EQ(c.m_labelPerPage->text(), QStringLiteral("件ごと"));
    EXPECT_EQ(c.m_labelPerPage->buddy(), c.m_editPerPage);
    EXPECT_FALSE(c.m_checkPerPage->isChecked());
    EXPECT_FALSE(c.m_editPerPage->isEnabled());
    // A row of its own under the thumbnail box's, in the frame, above the
    // buttons, with the field and its label beside the box.
    EXPECT_GT(c.m_checkPerPage->y(), c.m_checkThumbnail->geometry().bottom());
    EXPECT_GT(c.m_buttonRun->y(), c.m_editPerPage->geometry().bottom());
    EXPECT_TRUE(c.m_groupHtmlStyle->geometry().contains(c.m_editPerPage->geometry()));
    EXPECT_GT(c.m_editPerPage->x(), c.m_checkPerPage->geometry().right());
    EXPECT_GT(c.m_labelPerPage->x(), c.m_editPerPage->geometry().right());
    // The field and the box may differ in height, so their tops are not compared. Instead the
    // middle of the box has to lie between the top and the bottom of the field.
    EXPECT_LT(c.m_editPerPage->geometry().top(), c.m_checkPerPage->geometry().center().y());
    EXPECT_GT(c.m_editPerPage->geometry().bottom(), c.m_checkPerPage->geometry().center().y());

    const int result = RunWith(dlg, [](CHtmlSettingsDlg* shown) {
      const CHtmlSettingsDlgLayout& c = shown->Controls();
      // The click is aimed 4 pixels from the left edge, at the mark of the box. Without a point
      // mouseClick takes the middle of the widget, which in a wide check box can lie beyond the
      // text, where a click does nothing.
      QTest::mouseClick(c.m_checkPerPage, Qt::LeftButton, {}, QPoint(4, c.m_checkPerPage->height() / 2));
      EXPECT_TRUE(c.m_editPerPage->isEnabled());
      EXPECT_EQ(c.m_editPerPage->value(), 1000);
      c.m_editPerPage->setFocus();
      // Selecting the 1000 first makes the typed digits replace it instead of being added to it.
      c.m_editPerPage->selectAll();
      QTest::keyClicks(c.m_editPerPage, QStringLiteral("250"));
      CScriptedUser::ClickLater(c.m_buttonRun);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dlg.PageSettings().m_nPerPage, 250);
    EXPECT_EQ(StoredValue("m_nPerPage").toInt(), 250);
  }
  {
    // The first dialog is gone, so the 250 shown here can only have come from the profile.
    CHtmlSettingsDlg dlg;
    const CHtmlSettingsDlgLayout& c = dlg.Controls();
    EXPECT_TRUE(c.m_checkPerPage->isChecked());
    EXPECT_TRUE(c.m_editPerPage->isEnabled());
    EXPECT_EQ(c.m_editPerPage->value(), 250);
    const int result = RunWith(dlg, [](CHtmlSettingsDlg* shown) {
      const CHtmlSettingsDlgLayout& c = shown->Controls();
      QTest::mouseClick(c.m_checkPerPage, Qt::LeftButton, {}, QPoint(4, c.m_checkPerPage->height() / 2));
      EXPECT_FALSE(c.m_editPerPage->isEnabled());
      CScriptedUser::ClickLater(c.m_buttonRun);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    // The 250 of the last run is dropped: once the box is unticked its state decides, not the
    // number in the field.
    EXPECT_EQ(dlg.PageSettings().m_nPerPage, 0);
    EXPECT_EQ(StoredValue("m_nPerPage").toInt(), 0);
  }
  // A stored number the field cannot hold is one page.
  Store("m_nPerPage", 7);
  // A stored 7 opens as a stored 0 does: the box is unticked and 1000 waits in the field.
  CHtmlSettingsDlg dlg;
  EXPECT_FALSE(dlg.Controls().m_checkPerPage->isChecked());
  EXPECT_EQ(dlg.Controls().m_editPerPage->value(), 1000);
}

// Missing packages must not shut the user out of the dialog: OK with the player box ticked names
// them and leaves the dialog open, and OK after unticking the box goes through.
TEST_F(SettingsDlgTest, PlayersWithoutTheirToolsAreRefusedNamingThePackages) {
  Store("m_sPath", QStringLiteral("/srv/page.htm"));
  CHtmlSettingsDlg dlg;
  dlg.SetMissingPlayerPackages({QStringLiteral("ffmpeg"), QStringLiteral("fluidsynth")});
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  CScriptedUser user;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"), [](CHtmlSettingsDlg* shown) {
    // Ticking the box opens no window, so a direct click will do. OK brings up the message, whose
    // event loop must not run inside this step, so that click is sent later.
    shown->Controls().m_checkPlayer->click();
    CScriptedUser::ClickLater(shown->Controls().m_buttonRun);
  });
  user.AnswerBox(QStringLiteral("OK"));
  // Still open: the user may untick the box and go on without players.
  user.Then(
      QStringLiteral("settings dialog again"), [&dlg] { return CScriptedUser::ActiveModal() == &dlg ? &dlg : nullptr; },
      [](QWidget* shown) {
        const CHtmlSettingsDlgLayout& controls = static_cast<CHtmlSettingsDlg*>(shown)->Controls();
        controls.m_checkPlayer->click();
        CScriptedUser::ClickLater(controls.m_buttonRun);
      });
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(user.Pending().isEmpty());
  ASSERT_EQ(user.Boxes().size(), 1u);
  // The message is the fixed text, a line break and the package names in the order they were set,
  // with a space between them.
  EXPECT_EQ(user.Boxes()[0].m_text, Text(SystemTexts::kPlayerPackagesMissing) + QStringLiteral("\nffmpeg fluidsynth"));
  EXPECT_EQ(user.Boxes()[0].m_caption, Text(SystemTexts::kCaptionError1));
  EXPECT_FALSE(c.m_checkPlayer->isChecked());
  EXPECT_EQ(dlg.PageSettings().m_bPlayer, 0);
  EXPECT_EQ(StoredValue("m_bPlayer").toInt(), -1);
}

// A stored value without a control would be stored as first read, whatever
// the user ticks.
// The page per folder: unticked at first, on a row under the page
// splitting, and stored as the other boxes are.
TEST_F(SettingsDlgTest, AlbumsBoxSitsUnderThePageSplittingAndIsStored) {
  Store("m_sPath", QStringLiteral("/srv/page.htm"));
  CHtmlSettingsDlg dlg;
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  EXPECT_EQ(c.m_checkAlbums->text(), QStringLiteral("フォルダーごとのページ(&F)"));
  EXPECT_FALSE(c.m_checkAlbums->isChecked());
  EXPECT_GT(c.m_checkAlbums->y(), c.m_editPerPage->geometry().bottom());
  EXPECT_LT(c.m_checkAlbums->geometry().bottom(), c.m_buttonRun->y());
  EXPECT_EQ(c.m_checkAlbums->x(), c.m_checkPerPage->x());
  EXPECT_TRUE(c.m_groupHtmlStyle->geometry().contains(c.m_checkAlbums->geometry()));
  ASSERT_EQ(RunWith(dlg,
                    [](CHtmlSettingsDlg* shown) {
                      QTest::mouseClick(shown->Controls().m_checkAlbums, Qt::LeftButton);
                      CScriptedUser::ClickLater(shown->Controls().m_buttonRun);
                    }),
            QDialog::Accepted);
  EXPECT_EQ(dlg.PageSettings().m_bAlbums, 1);
  // Ticked, so 1 in the settings and 0 in the profile; the next dialog has to read that 0 back as
  // a tick.
  EXPECT_EQ(StoredValue("m_bAlbums").toInt(), 0);
  EXPECT_TRUE(CHtmlSettingsDlg().Controls().m_checkAlbums->isChecked());
}

// The dialog is never run here: the check works on the two lists of values and on the controls as
// they are constructed.
TEST_F(SettingsDlgTest, EveryStoredValueHasOneControl) {
  CHtmlSettingsDlg dlg;
  ExpectOneControlEach(PageSettingsValues(), CHtmlSettingsDlg::Values(), dlg.Controls());
}

// 5 and -3 match no button of their groups. The dialog must neither fall back to the first button
// nor keep the odd number: nothing is selected, and OK stores -1 in its place.
TEST_F(SettingsDlgTest, StoredChoicesOutsideTheGroupsSelectNothingAndStoreMinusOne) {
  Store("m_nPath", 5);
  Store("m_nFileName", -3);
  Store("m_bSize", 1);
  Store("m_bRenewalDay", -1);
  Store("m_sPath", QStringLiteral("/srv/page.htm"));
  CHtmlSettingsDlg dlg;
  const CHtmlSettingsDlgLayout& c = dlg.Controls();
  EXPECT_EQ(c.m_linkGroup->checkedId(), -1);
  EXPECT_EQ(c.m_fileNameGroup->checkedId(), -1);
  // Both the stored 1 and the stored -1 leave their box unticked, although 1 means ticked in
  // SPageSettings. The creation date has nothing stored and keeps its default, ticked.
  EXPECT_FALSE(c.m_checkSize->isChecked());
  EXPECT_TRUE(c.m_checkCreateDay->isChecked());
  EXPECT_FALSE(c.m_checkRenewalDay->isChecked());
  EXPECT_EQ(c.m_editPath->text(), QStringLiteral("/srv/page.htm"));

  ASSERT_EQ(RunWith(dlg, [](CHtmlSettingsDlg* shown) { CScriptedUser::ClickLater(shown->Controls().m_buttonRun); }),
            QDialog::Accepted);
  EXPECT_EQ(dlg.PageSettings().m_nPath, -1);
  EXPECT_EQ(dlg.PageSettings().m_nFileName, -1);
  EXPECT_EQ(StoredValue("m_nPath").toInt(), -1);
  EXPECT_EQ(StoredValue("m_nFileName").toInt(), -1);
}

TEST_F(SettingsDlgTest, CancelAfterEditsStoresNothing) {
  // A title stored beforehand shows that Cancel leaves an old value as it was: the field reads
  // "before after" when the dialog closes, and the profile must still say "before".
  Store("m_sTitle", QStringLiteral("before"));
  {
    CHtmlSettingsDlg dlg;
    const int result = RunWith(dlg, [](CHtmlSettingsDlg* shown) {
      const CHtmlSettingsDlgLayout& c = shown->Controls();
      QTest::keyClicks(c.m_editPath, QStringLiteral("/tmp/x.htm"));
      QTest::keyClicks(c.m_editTitle, QStringLiteral(" after"));
      QTest::mouseClick(c.m_radioAbsolute, Qt::LeftButton);
      // Escape closes a QDialog as rejected, so this leaves the dialog without touching the Cancel
      // button.
      QTest::keyClick(shown, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
  }
  // The dialog is destroyed by now, so a write made on its way out would show up here as well.
  EXPECT_FALSE(StoredValue("m_sPath").isValid());
  EXPECT_FALSE(StoredValue("m_nPath").isValid());
  EXPECT_EQ(StoredValue("m_sTitle").toString(), QStringLiteral("before"));
  CHtmlSettingsDlg again;
  EXPECT_EQ(again.Controls().m_editTitle->text(), QStringLiteral("before"));
  EXPECT_TRUE(again.Controls().m_radioRelative->isChecked());
}

// Opens the file dialog twice within one run of the settings dialog: cancelled, it must leave the
// path empty; confirmed, it must fill it. The title typed at the start has to outlast both, and
// the final Cancel keeps the path out of the profile.
TEST_F(SettingsDlgTest, BrowsingFillsThePathOnlyWhenConfirmed) {
  const QString folder = QFile::decodeName(m_folder.Path());
  m_folder.WriteFile("old.html");
  m_folder.WriteFile("notes.txt");
  CHtmlSettingsDlg dlg;
  // Filled in by the step for the first file dialog and compared after exec(), when that dialog
  // has closed.
  QStringList filters;
  QString selectedFilter;
  QStringList patterns;
  CScriptedUser user;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"), [](CHtmlSettingsDlg* shown) {
    QTest::keyClicks(shown->Controls().m_editTitle, QStringLiteral("kept"));
    CScriptedUser::ClickLater(shown->Controls().m_buttonBrowse);
  });
  user.OnModal<QFileDialog>(QStringLiteral("file dialog, cancelled"), [&](QFileDialog* files) {
    filters = files->nameFilters();
    selectedFilter = files->selectedNameFilter();
    // The model belongs to Qt's own file dialog. If it is not found, `patterns` stays empty and
    // the comparison after exec() fails.
    if (auto* model = files->findChild<QFileSystemModel*>()) patterns = model->nameFilters();
    EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
    // The option has to be off for the file dialog to ask before an existing file is overwritten.
    EXPECT_FALSE(files->testOption(QFileDialog::DontConfirmOverwrite));
    // Queued, so that the file dialog closes from the event loop, after this step has returned.
    QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
  });
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog again"), [](CHtmlSettingsDlg* shown) {
    EXPECT_TRUE(shown->Controls().m_editPath->text().isEmpty());
    CScriptedUser::ClickLater(shown->Controls().m_buttonBrowse);
  });
  user.OnModal<QFileDialog>(QStringLiteral("file dialog, confirmed"), [folder](QFileDialog* files) {
    files->setDirectory(folder);
    files->selectFile(folder + QStringLiteral("/new page.htm"));
    // Turning to all files keeps the name as typed.
    auto* types = files->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // Index 1 is the filter for all files. setCurrentIndex() alone does not send activated(),
    // which stands for a choice made by the user, so the signal is emitted by hand.
    types->setCurrentIndex(1);
    emit types->activated(1);
    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
  });
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog with the path"), [](CHtmlSettingsDlg* shown) {
    CScriptedUser::ClickLater(shown->Controls().m_buttonCancel);
  });
  dlg.exec();
  EXPECT_TRUE(user.Pending().isEmpty());

  EXPECT_EQ(filters, QStringList({Text(SystemTexts::kFilterHtml), Text(SystemTexts::kFilterAll)}));
  EXPECT_EQ(selectedFilter, Text(SystemTexts::kFilterHtml));
  EXPECT_EQ(patterns, QStringList({QStringLiteral("*.htm"), QStringLiteral("*.html")}));
  EXPECT_EQ(dlg.Controls().m_editPath->text(), folder + QStringLiteral("/new page.htm")) << dlg.Controls().m_editPath->text().toStdString();
  EXPECT_EQ(dlg.Controls().m_editTitle->text(), QStringLiteral("kept"));
  EXPECT_FALSE(StoredValue("m_sPath").isValid());
}

// Qt's own dialog, where the desktop has none, speaks Japanese in its
// columns too, whatever the locale, and shows whole dates.
TEST_F(SettingsDlgTest, TheFallbackSaveDialogIsJapaneseThroughout) {
  const QString folder = QFile::decodeName(m_folder.Path());
  m_folder.MakeFolder("sub");
  m_folder.WriteFile("old.html");
  // Holds copies of what the view shows, taken while the file dialog is open, so that the checks
  // after exec() need neither its model nor its header.
  struct SRow {
    QString m_type;
    QString m_date;
    int m_nDateWidth = 0;
    int m_nTextWidth = 0;
  };
  std::map<QString, SRow> rows;
  CHtmlSettingsDlg dlg;
  CScriptedUser user;
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog"),
                                 [](CHtmlSettingsDlg* shown) { CScriptedUser::ClickLater(shown->Controls().m_buttonBrowse); });
  user.OnModal<QFileDialog>(QStringLiteral("file dialog"), [&](QFileDialog* files) {
    files->setDirectory(folder);
    files->selectNameFilter(Text(SystemTexts::kFilterAll));
    auto* view = files->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // The model reads the folder in the background, so the test waits for both entries, the
    // subfolder and the file, before it reads a row.
    QTRY_COMPARE(model->rowCount(view->rootIndex()), 2);
    for (int row = 0; row < 2; ++row) {
      // Column 0 is the name, 2 the type and 3 the date. The rows are kept by name, so the order
      // in which the view sorts them does not matter.
      const QString name = model->index(row, 0, view->rootIndex()).data().toString();
      const QString date = model->index(row, 3, view->rootIndex()).data().toString();
      rows[name] = {model->index(row, 2, view->rootIndex()).data().toString(), date, view->header()->sectionSize(3),
                    view->fontMetrics().horizontalAdvance(date)};
    }
    QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
  });
  user.OnModal<CHtmlSettingsDlg>(QStringLiteral("settings dialog again"),
                                 [](CHtmlSettingsDlg* shown) { CScriptedUser::ClickLater(shown->Controls().m_buttonCancel); });
  dlg.exec();
  EXPECT_TRUE(user.Pending().isEmpty());

  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[QStringLiteral("sub")].m_type, QStringLiteral("フォルダー"));
  EXPECT_EQ(rows[QStringLiteral("old.html")].m_type, QStringLiteral("html ファイル"));
  // The expected date is written with the Japanese locale named outright, not with the default
  // one, so it does not depend on the machine's settings.
  const QString today =
      QLocale(QLocale::Japanese, QLocale::Japan).toString(QFileInfo(folder + QStringLiteral("/old.html")).lastModified(),
                                                          QLocale::ShortFormat);
  EXPECT_EQ(rows[QStringLiteral("old.html")].m_date, today);
  for (const auto& [name, row] : rows) {
    SCOPED_TRACE(name.toStdString());
    // The text was measured with the view's own font, so a column no wider than that has no room
    // left around the date.
    EXPECT_GT(row.m_nDateWidth, row.m_nTextWidth) << "the date is cut short";
  }
}

}  // namespace
