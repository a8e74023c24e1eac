#pragma once

#include "platform/MessageBox.h"

class CConsoleLine;

// Prints each message as "pemtar-cli: caption: text" on standard error. Nobody is there
// to answer, so a question is answered No: the command line never does more
// than it was told to.
class CConsoleMessageBox : public IMessageBox {
 public:
  explicit CConsoleMessageBox(CConsoleLine& line);
  int Show(const QString& text, const QString& caption, EMessageButtons buttons) override;
  // The line that Show prints.
  static QString Line(const QString& text, const QString& caption);

 private:
  CConsoleLine& m_line;
};
