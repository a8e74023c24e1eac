#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/MessageBox.h"

// A modal message box without an icon over a window of the program.
class CQtMessageBox : public IMessageBox {
 public:
  explicit CQtMessageBox(QWidget* owner);

  int Show(const QString& text, const QString& caption, EMessageButtons buttons) override;

 private:
  QPointer<QWidget> m_owner;
};
