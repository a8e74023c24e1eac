// What the eye catches on a real screen and a geometry check would let
// through: controls that overlap, frames that cut through controls and texts
// cut short. ctest runs these once more at scale 2.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <functional>
#include <memory>

#include "UiTest.h"
#include "platform/SystemTexts.h"
#include "ui/HtmlSettingsDlg.h"
#include "ui/PemtarDlg.h"
#include "ui/TaskProgressDlg.h"
#include "ui/TemplateGroupBox.h"

namespace {

// The three casts exclude one another, so at most one supplies the text; a control of another
// class, such as a line edit, is described with empty quotes. The position is relative to the
// parent window.
QString Describe(const QWidget* control) {
  QString text;
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) text = button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) text = label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(control)) text = group->title();
  const QRect r = control->geometry();
  return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
      .arg(QString::fromLatin1(control->metaObject()->className()), text)
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height());
}

// Takes direct children only, so that every geometry shares the window's coordinates and can be
// compared as it stands. Group boxes are therefore siblings of the controls they frame.
std::vector<QWidget*> Controls(QWidget* window) {
  std::vector<QWidget*> controls;
  for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // A dialog owned by the window is its child too but stands on its own, hence isWindow.
    // isVisibleTo leaves out controls that would stay hidden even when the window shows.
    if (!child->isWindow() && child->isVisibleTo(window)) controls.push_back(child);
  }
  return controls;
}

// Inside the frame: under the title and clear of the frame's lines.
bool InsideFrame(const CTemplateGroupBox* group, const QWidget* control) {
  const QRect frame = group->geometry();
  const QRect r = control->geometry();
  // TitleRect is in the group's own coordinates and moves into the window's here: with a frame top
  // of 10 and a title bottom of 12, a control must start at 23 or lower.
  const int titleBottom = frame.top() + group->TitleRect().bottom();
  // QRect's right() and bottom() name the last pixel inside, so these strict comparisons keep at
  // least the outermost pixel line of the frame free.
  return r.top() > titleBottom && r.left() > frame.left() && r.right() < frame.right() && r.bottom() < frame.bottom();
}

// The text's own room: the width and height its control would ask for.
QSize TextNeeds(const QWidget* control) {
  if (auto* group = qobject_cast<const CTemplateGroupBox*>(control)) {
    const QRect title = group->TitleRect();
    // The space left of the title is asked for again on its right. A title from 9 to 58 needs 58 +
    // 1 + 9 = 68 pixels.
    return QSize(title.right() + 1 + title.left(), title.height());
  }
  // Push buttons must be caught before the QAbstractButton branch below, which would match them
  // too and measure them as check boxes.
  if (auto* button = qobject_cast<const QPushButton*>(control)) {
    // Qt's styles ask a minimum width of every push button; only the text
    // and the frame around it must fit.
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    return text + QSize(6, 2);
  }
  // A line edit scrolls its text, so no width is asked for and only the height can fail.
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return QSize(0, edit->fontMetrics().height() + 4);
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
    // What the style leaves for the text beside the check mark.
    QStyleOptionButton option;
    // The style works out the contents from the widget's rectangle, state and font, which initFrom
    // copies into the option.
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<const QRadioButton*>(button);
    const QRect contents = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    // The contents' left edge already covers the mark and its gap: text 45 wide that starts at 20
    // needs 65.
    return QSize(contents.left() + text.width(), text.height());
  }
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->fontMetrics().size(0, label->text());
  // Lists, bars and other controls ask for nothing and pass the size checks.
  return QSize(0, 0);
}

// The style's margin of a window, all round.
QRect ContentsRect(QWidget* window) {
  const QStyle* style = window->style();
  // rect() starts at 0,0, so the result compares directly with the children's geometry.
  return window->rect().marginsRemoved(QMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, window),
                                                style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, window),
                                                style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, window),
                                                style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, window)));
}

// Checks each control alone first, then each pair. The window should be shown before the call. A
// failed ASSERT leaves only this function, not the test that called it.
void ExpectTidy(QWidget* window) {
  const std::vector<QWidget*> controls = Controls(window);
  // With few or no controls found the loops below would pass without checking much.
  ASSERT_GT(controls.size(), 2u);
  const QRect contents = ContentsRect(window);
  // A style without side margins would make the margin check below meaningless, so this stops the
  // run instead.
  ASSERT_LT(contents.width(), window->width());
  const int buttonGap = window->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, window);
  for (QWidget* control : controls) {
    SCOPED_TRACE(Describe(control).toStdString());
    const QSize needs = TextNeeds(control);
    EXPECT_LE(needs.width(), control->width()) << "the text is cut short";
    EXPECT_LE(needs.height(), control->height()) << "the text is cut short";
    EXPECT_TRUE(contents.contains(control->geometry())) << "in the window's margin or outside it";
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    // Starting past i visits each pair once and never compares a control with itself.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      if (qobject_cast<QPushButton*>(a) && qobject_cast<QPushButton*>(b)) {
        const QRect left = a->x() < b->x() ? a->geometry() : b->geometry();
        const QRect right = a->x() < b->x() ? b->geometry() : a->geometry();
        // Two buttons count as one row as soon as their vertical spans share a pixel.
        const bool sameRow = left.top() <= right.bottom() && left.bottom() >= right.top();
        if (sameRow) {
          // Counts the free pixels between the two: a left button ending at 59 and a right one
          // starting at 66 leave 6. This comes before the intersection test, because buttons that
          // merely touch do not intersect.
          EXPECT_GE(right.left() - left.right() - 1, buttonGap)
              << Describe(a).toStdString() << " and " << Describe(b).toStdString() << " touch";
        }
      }
      if (!a->geometry().intersects(b->geometry())) continue;
      auto* groupA = qobject_cast<CTemplateGroupBox*>(a);
      auto* groupB = qobject_cast<CTemplateGroupBox*>(b);
      // Either one of the pair may be the frame, as the order of the children is not fixed.
      // Overlap is allowed only when one lies wholly inside the other's frame.
      const bool contained = (groupA && InsideFrame(groupA, b)) || (groupB && InsideFrame(groupB, a));
      EXPECT_TRUE(contained) << Describe(a).toStdString() << " and " << Describe(b).toStdString()
                             << (groupA || groupB ? " cross" : " overlap");
    }
  }
}

class LayoutTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Stored in the test report, so that results of runs at different scales can be told apart.
    RecordProperty("scale", QGuiApplication::primaryScreen()->devicePixelRatio());
  }
};

TEST_F(LayoutTest, MainWindow) {
  CPemtarDlg dlg;
  dlg.show();
  ExpectTidy(&dlg);
}

TEST_F(LayoutTest, SettingsDialog) {
  CHtmlSettingsDlg dlg;
  dlg.show();
  ExpectTidy(&dlg);
}

TEST_F(LayoutTest, ProgressWindowAtItsWidestTexts) {
  // Declared before the window so that it outlives it: closing down, the progress window enables
  // its owner again.
  QWidget owner;
  CTaskProgressDlg window(&owner);
  window.OpenWindow();
  window.SetBarRange(0, 100);
  window.ShowStatus(Text(SystemTexts::kCreatingPage));
  // The label then reads "100%"; the second round below puts a minus sign in it with "-5%".
  window.ShowProgress(100);
  ExpectTidy(&window);
  window.ShowProgress(-5);
  ExpectTidy(&window);
}

}  // namespace
