#pragma once

#include <QString>

class QWidget;

// The names a screen reader reads for a window's controls. Qt names a
// control by its text, or by the text of the label whose buddy it is, with
// only the "&" taken out, so "作成(&C)" would be read "作成(C)": the key
// stays with the control's shortcut, which the reader announces on its own.
class CAccessibleNames {
 public:
  // `text` without its mnemonic: "(&C)" goes whole, a lone "&" goes and
  // "&&" becomes "&".
  static QString WithoutMnemonic(const QString& text);
  // Names every button, group box and label of `window` that has a
  // mnemonic, and every label's buddy, unless named already.
  static void NameControls(QWidget* window);
};
