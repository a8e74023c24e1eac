#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <map>

#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"
#include "ui/TaskProgressDlg.h"
#include "ui/TemplateGroupBox.h"

namespace {

class KeyboardTest : public UiTest {};

// The key a text gives: the character after a lone "&", or none.
QChar KeyOf(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toUpper();
    ++i;
  }
  return QChar();
}

// Each control a key leads to, by its own text, its label's or its frame's,
// and every key of the window, in the order found.
struct SKeys {
  std::map<QWidget*, QChar> m_reaches;
  QString m_all;
};

SKeys KeysOf(QWidget* window) {
  SKeys keys;
  auto take = [&keys](const QString& text, const QList<QWidget*>& controls) {
    const QChar key = KeyOf(text);
    if (key.isNull()) return;
    keys.m_all += key;
    for (QWidget* control : controls) keys.m_reaches.emplace(control, key);
  };
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) take(button->text(), {button});
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->buddy()) take(label->text(), {label->buddy()});
  }
  for (CTemplateGroupBox* frame : window->findChildren<CTemplateGroupBox*>()) take(frame->title(), frame->Members());
  return keys;
}

struct SWindows {
  SWindows() : m_progress(nullptr) {
    m_main.show();
    m_settings.show();
    m_settings.Controls().m_checkPerPage->click();
    m_progress.OpenWindow();
  }
  std::vector<QWidget*> FirstControls() const {
    return {m_main.Controls().m_checkHtml, m_settings.Controls().m_editPath, m_progress.CancelButton()};
  }

  CPemtarDlg m_main;
  CHtmlSettingsDlg m_settings;
  CTaskProgressDlg m_progress;
};

TEST_F(KeyboardTest, EveryControlHasAKeyOfItsOwnOrOfItsLabelOrFrameAndNoKeyIsTwice) {
  SWindows windows;
  for (QWidget* first : windows.FirstControls()) {
    QWidget* window = first->window();
    SCOPED_TRACE(window->windowTitle().toStdString());
    const SKeys keys = KeysOf(window);
    for (QWidget* control : TabbedChain(first)) {
      EXPECT_EQ(keys.m_reaches.count(control), 1u)
          << control->metaObject()->className() << " " << control->accessibleName().toStdString();
    }
    QString sorted = keys.m_all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << sorted.toStdString();
  }
}

// The keys of labels and frames, which Qt's own widgets do not know how to
// follow here: the frames are drawn behind controls that are not theirs.
TEST_F(KeyboardTest, LabelAndFrameKeysMoveTheFocusToTheirControls) {
  Store("m_nPath", 1);
  Store("m_nFileName", 2);
  CPemtarDlg dlg;
  dlg.show();
  CHtmlSettingsDlg settings;
  settings.show();
  const CPemtarDlgLayout& c = dlg.Controls();
  const CHtmlSettingsDlgLayout& s = settings.Controls();
  struct SRow {
    const char* m_what;
    QWidget* m_window;
    Qt::Key m_key;
    QWidget* m_focused;
  } const rows[] = {
      {"extensions' frame", &dlg, Qt::Key_E, c.m_checkHtml},
      {"other label", &dlg, Qt::Key_O, c.m_editOther},
      {"files' frame", &dlg, Qt::Key_F, c.m_listFiles},
      {"save path label", &settings, Qt::Key_S, s.m_editPath},
      {"link frame, at its selected button", &settings, Qt::Key_L, s.m_radioAbsolute},
      {"file name frame, at its selected button", &settings, Qt::Key_N, s.m_radioNotShown},
      {"HTML style frame, at the title", &settings, Qt::Key_H, s.m_editTitle},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_what);
    row.m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(row.m_window));
    QTest::keyClick(row.m_window, row.m_key, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), row.m_focused);
  }
  // With every file accepted the type boxes are off: the frame's key finds
  // the first that is on.
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  c.m_checkAll->click();
  QTest::keyClick(&dlg, Qt::Key_E, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), c.m_checkAll);
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  dark.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x44));
  dark.setColor(QPalette::Mid, QColor(0x24, 0x24, 0x24));
  dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
  dark.setColor(QPalette::Shadow, Qt::black);
  return dark;
}

// Each control that Tab reaches looks different while it has the focus, in
// the style's own colours and in dark ones.
TEST_F(KeyboardTest, TheFocusIsVisibleInTheDefaultAndADarkPalette) {
  const QPalette original = QApplication::palette();
  for (const bool bDark : {false, true}) {
    SCOPED_TRACE(bDark ? "dark" : "default");
    QApplication::setPalette(bDark ? DarkPalette() : original);
    SWindows windows;
    DropPaths(&windows.m_main, {m_folder.WriteFile("a.jpg")});
    for (QWidget* first : windows.FirstControls()) {
      const std::vector<QWidget*> chain = TabbedChain(first);
      for (QWidget* control : chain) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        // Against the focus on another control: a default button looks
        // different from the others with or without the focus.
        QWidget* elsewhere = control == chain.front() && chain.size() > 1 ? chain[1] : chain.front();
        control->setFocus(Qt::TabFocusReason);
        const QImage focused = control->grab().toImage();
        if (elsewhere != control)
          elsewhere->setFocus(Qt::TabFocusReason);
        else
          control->clearFocus();
        const QImage unfocused = control->grab().toImage();
        EXPECT_NE(focused, unfocused) << control->metaObject()->className();
      }
    }
  }
  QApplication::setPalette(original);
}

}  // namespace
