/*
 * Makes progress windows that leave their last status and opened state in the factory, from which
 * ShowDone draws the full bar once the window is gone.
 */
#include "ConsoleProgressFactory.h"

#include "ConsoleProgressWindow.h"

namespace {

// Keeps the status of each window as it goes, for the line that ends the job.
class CRememberedWindow : public CConsoleProgressWindow {
 public:
  // Both pointers lead into the factory, which must outlive the window.
  CRememberedWindow(CConsoleLine& line, bool bDraw, QString* lastStatus, bool* bShown)
      : CConsoleProgressWindow(line, bDraw), m_lastStatus(lastStatus), m_bShown(bShown) {}
  // The base part, and with it the status, is still whole here.
  ~CRememberedWindow() override { *m_lastStatus = Status(); }
  bool OpenWindow() override { return *m_bShown = CConsoleProgressWindow::OpenWindow(); }

 private:
  QString* m_lastStatus;
  bool* m_bShown;
};

}  // namespace

CConsoleProgressFactory::CConsoleProgressFactory(CConsoleLine& line, bool bDraw) : m_line(line), m_bDraw(bDraw) {}

std::unique_ptr<IProgressWindow> CConsoleProgressFactory::CreateProgressWindow() {
  return std::make_unique<CRememberedWindow>(m_line, m_bDraw, &m_lastStatus, &m_bShown);
}

void CConsoleProgressFactory::ShowDone() {
  if (m_bDraw && m_bShown) CConsoleProgressWindow::ShowDone(m_line, m_lastStatus);
}
