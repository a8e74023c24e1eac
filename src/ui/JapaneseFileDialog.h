#pragma once

class QFileDialog;

// Qt's own file dialog, where the desktop offers none, in Japanese
// throughout, with room for a whole date. A native dialog passes through
// untouched: Qt's widgets exist only for its own.
class CJapaneseFileDialog {
 public:
  static void Prepare(QFileDialog* dialog);
};
