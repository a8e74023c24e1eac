/*
 * Checks the progress window against an owner dialog. Opening the window disables the owner, and
 * destroying it gives the owner back the state it had before. In between, the window turns
 * positions into a percentage and a bar, and each way to cancel only raises a flag that the
 * running task collects with PollCancel. The window does not close itself, so its lifetime is in
 * the hands of whoever created it.
 */
#include <QCloseEvent>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>

#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/TaskProgressDlg.h"
#include "ui/TaskProgressFactory.h"

namespace {

class ProgressDlgTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    m_owner.show();
  }

  QDialog m_owner;
};

TEST_F(ProgressDlgTest, TheOwnerIsDisabledWhileTheWindowStands) {
  CTaskProgressFactory factory(&m_owner);
  std::unique_ptr<IProgressWindow> progress = factory.CreateProgressWindow();
  // The factory returns only the interface, so the cast reaches the widget's own functions.
  // Ownership stays with progress, and window dangles after the reset below.
  auto* window = dynamic_cast<CTaskProgressDlg*>(progress.get());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(progress->OpenWindow());
  EXPECT_FALSE(m_owner.isEnabled());
  // It stands beside the owner, not inside it, or it would be disabled too.
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvane"));
  EXPECT_EQ(window->PercentText(), Text(SystemTexts::kPercentInitial));
  EXPECT_EQ(window->CancelButton()->text(), Text(SystemTexts::kButtonCancelKey));
  progress.reset();
  EXPECT_TRUE(m_owner.isEnabled());
}

TEST_F(ProgressDlgTest, AnOwnerDisabledBeforeStaysDisabled) {
  // Simply enabling the owner at the end would fail here; the window has to restore the state it
  // found.
  m_owner.setEnabled(false);
  {
    CTaskProgressDlg window(&m_owner);
    window.OpenWindow();
  }
  EXPECT_FALSE(m_owner.isEnabled());
}

TEST_F(ProgressDlgTest, ThePercentLabelFollowsThePosition) {
  struct SCase {
    int m_low, m_high, m_position;
    const char* m_label;
    int m_bar;
  };
  // Past the end of the range the label starts over while the bar stops: 150 of 100 shows "50%"
  // with the bar at 100. Below it the label goes negative and the bar stays at 0. Fractions are
  // cut, not rounded, so 2 of 3 gives "66%".
  const SCase cases[] = {
      {0, 100, 0, "0%", 0},     {0, 100, 40, "40%", 40}, {0, 100, 100, "100%", 100}, {0, 100, 150, "50%", 100},
      {0, 100, 200, "0%", 100}, {0, 100, -5, "-5%", 0},  {0, 3, 1, "33%", 1},        {0, 3, 2, "66%", 2},
      {0, 3, 3, "100%", 3},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_label);
    CTaskProgressDlg window(&m_owner);
    window.OpenWindow();
    // The range comes first, because the percentage is worked out against it.
    window.SetBarRange(c.m_low, c.m_high);
    window.ShowStatus(Text(SystemTexts::kCreatingPage));
    window.ShowProgress(c.m_position);
    EXPECT_EQ(window.PercentText(), QString::fromLatin1(c.m_label));
    EXPECT_EQ(window.BarPosition(), c.m_bar);
    EXPECT_EQ(window.StatusText(), Text(SystemTexts::kCreatingPage));
  }
}

TEST_F(ProgressDlgTest, CancelRaisesTheFlagOnceAndTheWindowStays) {
  struct SRoute {
    const char* m_name;
    std::function<void(CTaskProgressDlg&)> m_cancel;
  };
  const SRoute routes[] = {
      {"button", [](CTaskProgressDlg& w) { QTest::mouseClick(w.CancelButton(), Qt::LeftButton); }},
      {"Escape", [](CTaskProgressDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"Enter on the default button", [](CTaskProgressDlg& w) { QTest::keyClick(&w, Qt::Key_Return); }},
      {"close box", [](CTaskProgressDlg& w) { w.close(); }},
  };
  for (const SRoute& route : routes) {
    SCOPED_TRACE(route.m_name);
    CTaskProgressDlg window(&m_owner);
    window.OpenWindow();
    EXPECT_FALSE(window.PollCancel());
    route.m_cancel(window);
    // Cancelling twice before a poll still counts once: the first poll returns true and clears the
    // flag, and the second returns false.
    route.m_cancel(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.PollCancel());
    EXPECT_FALSE(window.PollCancel());
  }
}

TEST_F(ProgressDlgTest, AnOkCommandDoesNothing) {
  CTaskProgressDlg window(&m_owner);
  window.OpenWindow();
  // Accepting a dialog normally hides it. Here that would take the window away while the task
  // runs, so the call must change nothing, and the owner stays disabled.
  window.accept();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.PollCancel());
  EXPECT_FALSE(m_owner.isEnabled());
}

}  // namespace
