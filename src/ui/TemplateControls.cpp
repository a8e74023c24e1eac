#include "ui/TemplateControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/DialogUnits.h"

CTemplateControls::CTemplateControls(QWidget* dialog, const CDialogUnits& units)
    : m_dialog(dialog), m_units(units) {}

QCheckBox* CTemplateControls::CheckBox(const char* text, int x, int y, int width, int height) const {
  auto* control = new QCheckBox(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  return control;
}

QRadioButton* CTemplateControls::RadioButton(const char* text, int x, int y, int width, int height) const {
  auto* control = new QRadioButton(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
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
  // Files dropped on an edit belong to the window, as they do for the
  // original platform's edits.
  control->setAcceptDrops(false);
  return control;
}

QLabel* CTemplateControls::Label(const char* text, int x, int y, int width, int height) const {
  auto* control = new QLabel(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  control->setTextFormat(Qt::PlainText);
  return control;
}

QGroupBox* CTemplateControls::GroupBox(const char* text, int x, int y, int width, int height) const {
  auto* control = new QGroupBox(QString::fromUtf8(text), m_dialog);
  m_units.Place(control, x, y, width, height);
  control->setFocusPolicy(Qt::NoFocus);
  control->lower();
  return control;
}
