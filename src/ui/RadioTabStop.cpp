/*
 * Gives a radio group one tab stop and arrow keys that wrap round. Keep hangs a keeper on the
 * group as event filter of the buttons it holds at that time, so buttons added later are not
 * watched. An arrow key clicks the next usable button, and the toggle that follows brings
 * MoveTabStop to shift the stop there.
 */
#include "ui/RadioTabStop.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QKeyEvent>

CRadioTabStop::CRadioTabStop(QButtonGroup* group) : QObject(group), m_group(group) {}

void CRadioTabStop::Keep(QButtonGroup* group) {
  auto* keeper = new CRadioTabStop(group);
  for (QAbstractButton* button : group->buttons()) button->installEventFilter(keeper);
  keeper->MoveTabStop();
  // Also when the data exchange selects a button, or leaves none selected.
  connect(group, &QButtonGroup::buttonToggled, keeper, &CRadioTabStop::MoveTabStop);
}

void CRadioTabStop::MoveTabStop() {
  const QList<QAbstractButton*> buttons = m_group->buttons();
  if (buttons.isEmpty()) return;
  QAbstractButton* stop = m_group->checkedButton() ? m_group->checkedButton() : buttons.first();
  for (QAbstractButton* button : buttons) button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool CRadioTabStop::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Arrows on the number pad carry KeypadModifier and still count; with Shift, Ctrl or Alt the key
  // is left to the button.
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  int step = 0;
  if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down) step = 1;
  if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) step = -1;
  const QList<QAbstractButton*> buttons = m_group->buttons();
  const int at = static_cast<int>(buttons.indexOf(static_cast<QAbstractButton*>(watched)));
  if (step == 0 || at < 0) return false;
  const int count = static_cast<int>(buttons.size());
  for (int i = 1; i < count; ++i) {
    // Adding count * i keeps the dividend from going negative: with 3 buttons, Left from button 0
    // gives (0 - 1 + 3) % 3 = 2, the last one.
    QAbstractButton* next = buttons[(at + step * i + count * i) % count];
    if (!next->isEnabled() || !next->isVisible()) continue;
    next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A click, so that the window hears of the change as it does of a
    // click with the mouse.
    next->click();
    return true;
  }
  // With no other usable button the arrow is still swallowed, so Qt's own handling does not get
  // it.
  return true;
}
