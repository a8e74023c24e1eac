#pragma once

class CDialogUnits;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Makes the controls of a dialog template with the system's texts, each placed
// in dialog units on its dialog.
class CTemplateControls {
 public:
  CTemplateControls(QWidget* dialog, const CDialogUnits& units);

  QCheckBox* CheckBox(const char* text, int x, int y, int width, int height) const;
  QRadioButton* RadioButton(const char* text, int x, int y, int width, int height) const;
  QPushButton* Button(const char* text, int x, int y, int width, int height) const;
  QLineEdit* Edit(int x, int y, int width, int height) const;
  QLabel* Label(const char* text, int x, int y, int width, int height) const;
  // A frame drawn behind the controls it surrounds, so it never takes their
  // clicks.
  QGroupBox* GroupBox(const char* text, int x, int y, int width, int height) const;

 private:
  QWidget* m_dialog;
  const CDialogUnits& m_units;
};
