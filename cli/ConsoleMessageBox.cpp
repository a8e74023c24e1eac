/*
 * Turns a message box into one printed line and an immediate answer; main shares the static Line
 * to word its stop notice in advance.
 */
#include "ConsoleMessageBox.h"

#include "ConsoleLine.h"

CConsoleMessageBox::CConsoleMessageBox(CConsoleLine& line) : m_line(line) {}

int CConsoleMessageBox::Show(const QString& text, const QString& caption, EMessageButtons buttons) {
  m_line.PrintLine(Line(text, caption));
  return buttons == EMessageButtons::YesNo ? kResultNo : kResultOk;
}

QString CConsoleMessageBox::Line(const QString& text, const QString& caption) {
  return CConsoleLine::Named(caption + QStringLiteral(": ") + text);
}
