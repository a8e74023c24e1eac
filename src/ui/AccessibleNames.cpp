/*
 * Strips mnemonics from the texts of controls and sets the result as their accessible names,
 * leaving alone a name already set.
 */
#include "ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace {

void NameFrom(QWidget* control, const QString& text) {
  // A text without "&" needs no stripping, so no name is set from it here.
  if (!control || !control->accessibleName().isEmpty() || !text.contains(QLatin1Char('&'))) return;
  control->setAccessibleName(CAccessibleNames::WithoutMnemonic(text));
}

}  // namespace

QString CAccessibleNames::WithoutMnemonic(const QString& text) {
  QString plain;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // "(&C)" is skipped as four characters, while "(&&)" holds an escaped ampersand and comes out
    // as "(&)".
    if (c == QLatin1Char('(') && i + 3 < text.size() && text[i + 1] == QLatin1Char('&') &&
        text[i + 2] != QLatin1Char('&') && text[i + 3] == QLatin1Char(')')) {
      i += 3;
    } else if (c == QLatin1Char('&')) {
      // Taking the second "&" here keeps it from being read as a new mnemonic: "R&&D" gives "R&D".
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) plain += text[++i];
    } else {
      plain += c;
    }
  }
  return plain;
}

void CAccessibleNames::NameControls(QWidget* window) {
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) NameFrom(button, button->text());
    if (auto* group = qobject_cast<QGroupBox*>(control)) NameFrom(group, group->title());
    if (auto* label = qobject_cast<QLabel*>(control)) {
      NameFrom(label, label->text());
      QWidget* buddy = label->buddy();
      // Unlike the label itself, its buddy is named even when the text has no "&".
      if (buddy && buddy->accessibleName().isEmpty()) buddy->setAccessibleName(WithoutMnemonic(label->text()));
    }
  }
}
