#include "ui/TemplateGroupBox.h"

#include <qdrawutil.h>

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace {

// A gap of a quarter of the font's height either side of the title, and the
// title set in from the frame's corner by the same again.
int Gap(const QFontMetrics& metrics) { return (metrics.height() + 3) / 4; }

}  // namespace

int CTemplateGroupBox::FrameTop() const { return fontMetrics().height() / 2; }

QRect CTemplateGroupBox::TitleRect() const {
  const QFontMetrics metrics = fontMetrics();
  const int gap = Gap(metrics);
  const QString shown = QString(title()).remove(QLatin1Char('&'));
  return QRect(gap, 0, metrics.horizontalAdvance(shown) + 2 * gap, metrics.height());
}

void CTemplateGroupBox::SetMembers(const QList<QWidget*>& members) {
  m_members.clear();
  for (QWidget* member : members) m_members.push_back(member);
}

QList<QWidget*> CTemplateGroupBox::Members() const {
  QList<QWidget*> members;
  for (QWidget* member : m_members) {
    if (member) members.push_back(member);
  }
  return members;
}

bool CTemplateGroupBox::event(QEvent* event) {
  if (event->type() != QEvent::Shortcut) return QGroupBox::event(event);
  for (QWidget* member : m_members) {
    if (member && member->isEnabled() && member->isVisible() && (member->focusPolicy() & Qt::TabFocus)) {
      member->setFocus(Qt::ShortcutFocusReason);
      break;
    }
  }
  return true;
}

void CTemplateGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // An etched frame, a dark line with a light one inside, as dialogs of this
  // program's kind draw it.
  const QRect frame = rect().adjusted(0, FrameTop(), 0, 0);
  qDrawShadeRect(&painter, frame, palette(), true, 1, 0);
  if (title().isEmpty()) return;
  const QRect titleRect = TitleRect();
  painter.fillRect(titleRect, palette().brush(backgroundRole()));
  style()->drawItemText(&painter, titleRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
                        foregroundRole());
}
