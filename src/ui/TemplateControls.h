#pragma once

#include <QMargins>
#include <vector>

class CDialogUnits;
class QCheckBox;
class QDialog;
class CTemplateGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

// Makes the controls of a dialog template with the system's texts, each placed
// in dialog units on its dialog, and sizes the dialog itself.
class CTemplateControls {
 public:
  CTemplateControls(QDialog* dialog, const CDialogUnits& units, int width, int height);

  QCheckBox* CheckBox(const char* text, int x, int y, int width, int height);
  QRadioButton* RadioButton(const char* text, int x, int y, int width, int height);
  QPushButton* Button(const char* text, int x, int y, int width, int height);
  QLineEdit* Edit(int x, int y, int width, int height);
  // A label that starts empty when `text` is null.
  QLabel* Label(const char* text, int x, int y, int width, int height);
  QProgressBar* ProgressBar(int x, int y, int width, int height);
  // A frame with its title on the top line, drawn behind the controls it
  // surrounds, so it never takes their clicks.
  CTemplateGroupBox* GroupBox(const char* text, int x, int y, int width, int height);
  // Places a control made elsewhere.
  void Place(QWidget* control, int x, int y, int width, int height);

  // The Gothic fonts that stand in for the template's, and Qt's check marks,
  // are wider in places than the template was laid out for. A text is never
  // cut short for that: once every control is made, a check box, radio
  // button or label whose text needs more room grows to the right into the
  // free space before the next control, its frame's line or the dialog's
  // edge.
  //
  // Push buttons side by side, which the templates let touch, first get the
  // style's spacing between them: the left one gives up the room.
  void FitTexts();

  // Makes room for `height` units under `above`: every control below it moves
  // down, every frame reaching below it grows, and so does the dialog.
  // Returns the top of the room. Make the template's controls first: those
  // made afterwards go where they are told, in the grown dialog.
  int GrowBelow(const QWidget* above, int height);

 private:
  struct SPlaced {
    QWidget* m_control;
    int m_x, m_y, m_width, m_height;
  };

  template <typename Control>
  Control* Add(Control* control, int x, int y, int width, int height);
  void Apply(const SPlaced& placed) const;
  int RightLimit(const QWidget* control) const;
  void FixSize();
  void SeparateButtons();

  QDialog* m_dialog;
  const CDialogUnits& m_units;
  int m_nWidth;
  int m_nHeight;
  std::vector<SPlaced> m_placed;
  QMargins m_margins;
  int m_nButtonGap = 0;
};
