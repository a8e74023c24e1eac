#include "ConsoleMessageBox.h"

#include "ConsoleLine.h"

CConsoleMessageBox::CConsoleMessageBox(CConsoleLine& line) : m_line(line) {}

int CConsoleMessageBox::Show(const QString& text, const QString& caption, EMessageButtons buttons) {
  m_line.PrintMessage(caption + QStringLiteral(": ") + text);
  return buttons == EMessageButtons::YesNo ? kResultNo : kResultOk;
}
