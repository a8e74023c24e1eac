#include "ConsoleProgressFactory.h"

#include "ConsoleProgressWindow.h"

CConsoleProgressFactory::CConsoleProgressFactory(CConsoleLine& line, bool bDraw) : m_line(line), m_bDraw(bDraw) {}

std::unique_ptr<IProgressWindow> CConsoleProgressFactory::CreateProgressWindow() {
  return std::make_unique<CConsoleProgressWindow>(m_line, m_bDraw);
}
