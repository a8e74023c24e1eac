#include "ui/QtMessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "platform/SystemTexts.h"
#include "ui/DialogUnits.h"
#include "ui/OwnedWindow.h"

CQtMessageBox::CQtMessageBox(QWidget* owner) : m_owner(owner) {}

int CQtMessageBox::Show(const QString& text, const QString& caption, EMessageButtons buttons) {
  // The box is a window of its own, only placed over its owner: as a child it
  // would be disabled along with an owner that a progress window disables.
  QMessageBox box;
  box.setFont(CDialogUnits::TemplateFont());
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(caption);
  box.setText(text);
  QPushButton* okButton = nullptr;
  QPushButton* yesButton = nullptr;
  QPushButton* noButton = nullptr;
  if (buttons == EMessageButtons::YesNo) {
    yesButton = box.addButton(QString::fromUtf8(SystemTexts::kButtonYes), QMessageBox::YesRole);
    noButton = box.addButton(QString::fromUtf8(SystemTexts::kButtonNo), QMessageBox::NoRole);
    box.setDefaultButton(yesButton);
    box.setEscapeButton(noButton);
  } else {
    okButton = box.addButton(QString::fromUtf8(SystemTexts::kButtonOk), QMessageBox::AcceptRole);
    box.setDefaultButton(okButton);
    box.setEscapeButton(okButton);
  }
  COwnedWindow::AttachToOwner(&box, m_owner);
  box.exec();
  if (buttons == EMessageButtons::YesNo) return box.clickedButton() == yesButton ? kResultYes : kResultNo;
  return kResultOk;
}
