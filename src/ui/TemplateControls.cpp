/*
 * Makes a dialog's controls from template rectangles and fits them to the running style and font.
 * The constructor takes margins and button gap from the style and fixes the dialog's size; each
 * maker then passes its control through Add, which records the template rectangle and applies it
 * in pixels. GrowBelow works on the recorded units, while RightLimit and SeparateButtons compare
 * the pixel geometry of the recorded controls. FitTexts belongs at the end, when the neighbours it
 * measures against are in place.
 */
#include "ui/TemplateControls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "ui/DialogUnits.h"
#include "ui/TemplateGroupBox.h"

namespace {

// Qt's styles set a check mark's text further off than the templates allow
// for; half the distance keeps the text by its mark, as the templates draw
// it, and leaves room before the next control.
//
// Fusion marks a push button with the focus only as it marks the default
// button, so the default button looks the same with the focus and without:
// a button that has the focus from the keyboard also gets a focus frame
// inside its edge.
class CTemplateStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    const int value = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) return value / 2;
    return value;
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    // Both bits must be set: the button has the focus, and the window's focus has been moved by
    // the keyboard.
    const State keyboardFocus = State_HasFocus | State_KeyboardFocusChange;
    if (element != CE_PushButton || (option->state & keyboardFocus) != keyboardFocus) return;
    QStyleOptionFocusRect frame;
    // Copies just the base part of the option; the background colour belongs to the derived type
    // and is set on its own.
    frame.QStyleOption::operator=(*option);
    frame.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
    frame.backgroundColor = option->palette.button().color();
    painter->save();
    painter->setPen(QPen(option->palette.buttonText().color(), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the rectangle each way, so a 20 by 10 frame is
    // drawn as 19 by 9 to stay inside.
    painter->drawRect(frame.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

// One style serves all controls, because QWidget::setStyle takes no ownership. The application
// object owns it and must exist by now; when it goes, the QPointer turns null and a later call
// makes a new style.
QStyle* TemplateStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new CTemplateStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

bool HasTextToFit(const QWidget* control) {
  return qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control) ||
         qobject_cast<const QLabel*>(control);
}

// A check mark's focus frame takes room around the text that the text itself
// does not need.
int WidthNeeded(const QWidget* control) {
  // A check box or radio button with a size hint of 60 pixels thus needs 56, a label the full 60.
  const int focusFrame = qobject_cast<const QLabel*>(control) ? 0 : 4;
  return control->sizeHint().width() - focusFrame;
}

}  // namespace

CTemplateControls::CTemplateControls(QDialog* dialog, const CDialogUnits& units, int width, int height)
    : m_dialog(dialog), m_units(units), m_nWidth(width), m_nHeight(height) {
  // The templates put their frames and buttons right on the window's edges;
  // the platform's style says how far from them a window's contents stand.
  const QStyle* style = m_dialog->style();
  m_margins = QMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, m_dialog),
                       style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, m_dialog),
                       style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, m_dialog),
                       style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, m_dialog));
  // A style without one fixed spacing answers with a negative value; it is then asked for the gap
  // between two push buttons.
  m_nButtonGap = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, m_dialog);
  if (m_nButtonGap < 0) m_nButtonGap = style->combinedLayoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                                                     Qt::Horizontal, nullptr, m_dialog);
  FixSize();
}

void CTemplateControls::FixSize() {
  const QSize contents = m_units.Size(m_nWidth, m_nHeight);
  m_dialog->setFixedSize(contents.width() + m_margins.left() + m_margins.right(),
                         contents.height() + m_margins.top() + m_margins.bottom());
}

// Keeps the rectangle in template units, not pixels, so that GrowBelow can change it and apply it
// again without adding up rounding.
template <typename Control>
Control* CTemplateControls::Add(Control* control, int x, int y, int width, int height) {
  m_placed.push_back({control, x, y, width, height});
  Apply(m_placed.back());
  return control;
}

// Template coordinates start inside the margins, hence the shift after the conversion to pixels.
void CTemplateControls::Apply(const SPlaced& placed) const {
  placed.m_control->setGeometry(
      m_units.Rect(placed.m_x, placed.m_y, placed.m_width, placed.m_height).translated(m_margins.left(), m_margins.top()));
}

QCheckBox* CTemplateControls::CheckBox(const char* text, int x, int y, int width, int height) {
  auto* control = new QCheckBox(QString::fromUtf8(text), m_dialog);
  control->setStyle(TemplateStyle());
  return Add(control, x, y, width, height);
}

QRadioButton* CTemplateControls::RadioButton(const char* text, int x, int y, int width, int height) {
  auto* control = new QRadioButton(QString::fromUtf8(text), m_dialog);
  control->setStyle(TemplateStyle());
  return Add(control, x, y, width, height);
}

QPushButton* CTemplateControls::Button(const char* text, int x, int y, int width, int height) {
  auto* control = new QPushButton(QString::fromUtf8(text), m_dialog);
  control->setStyle(TemplateStyle());
  return Add(control, x, y, width, height);
}

QLineEdit* CTemplateControls::Edit(int x, int y, int width, int height) {
  auto* control = Add(new QLineEdit(m_dialog), x, y, width, height);
  // Files dropped on an edit belong to the window's drop, not to the edit's
  // text.
  control->setAcceptDrops(false);
  return control;
}

// A null text gives an empty label to be filled later. Plain text keeps any markup in it from
// being interpreted.
QLabel* CTemplateControls::Label(const char* text, int x, int y, int width, int height) {
  auto* control = Add(new QLabel(text ? QString::fromUtf8(text) : QString(), m_dialog), x, y, width, height);
  control->setTextFormat(Qt::PlainText);
  return control;
}

QProgressBar* CTemplateControls::ProgressBar(int x, int y, int width, int height) {
  return Add(new QProgressBar(m_dialog), x, y, width, height);
}

// The frame goes beneath its siblings, so it neither covers nor takes clicks from the controls it
// surrounds, even when it is made after them.
CTemplateGroupBox* CTemplateControls::GroupBox(const char* text, int x, int y, int width, int height) {
  auto* control = Add(new CTemplateGroupBox(QString::fromUtf8(text), m_dialog), x, y, width, height);
  control->setFocusPolicy(Qt::NoFocus);
  control->lower();
  return control;
}

void CTemplateControls::Place(QWidget* control, int x, int y, int width, int height) {
  Add(control, x, y, width, height);
}

// Opens a strip of `height` units under `above` and returns the strip's top. With `above` at y 10
// and 20 high, the strip starts at 30; for a height of 12, a control at y 30 moves to 42, and a
// frame from 5 to 40 grows from 35 to 47 high. An `above` that was not placed here leaves the
// strip at 0. Moved controls get their template widths back, so call this before FitTexts.
int CTemplateControls::GrowBelow(const QWidget* above, int height) {
  int room = 0;
  for (const SPlaced& placed : m_placed) {
    if (placed.m_control == above) room = placed.m_y + placed.m_height;
  }
  for (SPlaced& placed : m_placed) {
    if (placed.m_y >= room)
      placed.m_y += height;
    else if (placed.m_y + placed.m_height > room)
      placed.m_height += height;
    else
      continue;
    Apply(placed);
  }
  m_nHeight += height;
  FixSize();
  return room;
}

// Finds the x that a widened control may reach, starting from the right margin. A frame that
// wholly contains the control holds it inside its border; another control counts if it shares some
// pixel rows and starts further right. In a window 400 wide with a margin of 10 the limit is 390,
// and a neighbour at 200 with a gap of 2 lowers it to 198.
int CTemplateControls::RightLimit(const QWidget* control) const {
  const QRect own = control->geometry();
  const int gap = m_units.X(1);
  int limit = m_dialog->width() - m_margins.right();
  for (const SPlaced& placed : m_placed) {
    const QRect other = placed.m_control->geometry();
    if (placed.m_control == control) continue;
    if (qobject_cast<const QGroupBox*>(placed.m_control) && other.contains(own)) {
      limit = std::min(limit, other.right() - 1 - gap);
      continue;
    }
    const bool sameRow = other.top() <= own.bottom() && other.bottom() >= own.top();
    if (sameRow && other.left() > own.left()) limit = std::min(limit, other.left() - gap);
  }
  return limit;
}

// Narrows the left button of a close pair and leaves the right one where it is. If a button 100
// wide ends right where the next begins and the style wants 8 pixels, it becomes 92 wide.
// Overlapping buttons give a negative gap and are passed over.
void CTemplateControls::SeparateButtons() {
  for (const SPlaced& placed : m_placed) {
    auto* button = qobject_cast<QPushButton*>(placed.m_control);
    if (!button) continue;
    const QRect own = button->geometry();
    for (const SPlaced& other : m_placed) {
      auto* next = qobject_cast<QPushButton*>(other.m_control);
      if (!next || next == button) continue;
      const QRect r = next->geometry();
      const bool sameRow = r.top() <= own.bottom() && r.bottom() >= own.top();
      const int gap = r.left() - own.right() - 1;
      if (sameRow && gap >= 0 && gap < m_nButtonGap) button->resize(own.width() - (m_nButtonGap - gap), own.height());
    }
  }
}

void CTemplateControls::FitTexts() {
  SeparateButtons();
  for (const SPlaced& placed : m_placed) {
    QWidget* control = placed.m_control;
    if (!HasTextToFit(control)) continue;
    const int needed = WidthNeeded(control);
    if (needed <= control->width()) continue;
    // The control keeps its left edge and never gets narrower than it was: at 60 wide and needing
    // 90, it becomes 75 with room for 75, but stays at 60 with room for 50.
    const int room = RightLimit(control) - control->x();
    control->resize(std::max(control->width(), std::min(needed, room)), control->height());
  }
}
