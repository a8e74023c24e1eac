#include "ui/TemplateControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/DialogUnits.h"

namespace {

// The Gothic fonts that stand in for the template's, and Qt's check marks,
// are wider in places than what the template was laid out for; a text is
// never cut short for that, so its control grows to the right as far as the
// text needs.
void FitText(QWidget* control) {
  const int needed = control->sizeHint().width();
  if (needed > control->width()) control->resize(needed, control->height());
}

}  // namespace

CTemplateControls::CTemplateControls(QWidget* dialog, const CDialogUnits& units)
    : m_dialog(dialog), m_units(units) {}

QCheckBox* CTemplateControls::CheckBox(const char* text, int x, int y, int width, int height) const {
  auto* control = new QCheckBox(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  FitText(control);
  return control;
}

QRadioButton* CTemplateControls::RadioButton(const char* text, int x, int y, int width, int height) const {
  auto* control = new QRadioButton(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  FitText(control);
  return control;
}

QPushButton* CTemplateControls::Button(const char* text, int x, int y, int width, int height) const {
  auto* control = new QPushButton(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  return control;
}

QLineEdit* CTemplateControls::Edit(int x, int y, int width, int height) const {
  auto* control = new QLineEdit(m_dialog);
  m_units.Place(control, x, y, width, height);
  // Files dropped on an edit belong to the window's drop, not to the edit's
  // text.
  control->setAcceptDrops(false);
  return control;
}

QLabel* CTemplateControls::Label(const char* text, int x, int y, int width, int height) const {
  auto* control = new QLabel(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  control->setTextFormat(Qt::PlainText);
  FitText(control);
  return control;
}

QGroupBox* CTemplateControls::GroupBox(const char* text, int x, int y, int width, int height) const {
  auto* control = new QGroupBox(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  control->setFocusPolicy(Qt::NoFocus);
  control->lower();
  return control;
}
