#include "ui/QtMessageBox.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

#include "platform/SystemTexts.h"
#include "ui/AccessibleNames.h"
#include "ui/DialogUnits.h"
#include "ui/OwnedWindow.h"

namespace {

// A box sizes itself to its text and buttons alone, and a window manager cuts
// a longer caption short in the title bar. The box is made wide enough for
// the caption in a bold title font, beside room for the window's icon, three
// title-bar buttons and their gaps, at a line and a half each.
void KeepCaptionInView(QMessageBox* box) {
  QFont titleFont = box->font();
  titleFont.setBold(true);
  const QFontMetrics metrics(titleFont);
  const int width = metrics.horizontalAdvance(box->windowTitle()) + 8 * metrics.height();
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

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
  // Read with the caption, as an alert's text is.
  box.setAccessibleDescription(text);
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
  CAccessibleNames::NameControls(&box);
  KeepCaptionInView(&box);
  COwnedWindow::AttachToOwner(&box, m_owner);
  box.exec();
  if (buttons == EMessageButtons::YesNo) return box.clickedButton() == yesButton ? kResultYes : kResultNo;
  return kResultOk;
}
