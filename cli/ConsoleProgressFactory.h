#pragma once

#include <QString>

#include "platform/ProgressWindow.h"

class CConsoleLine;

class CConsoleProgressFactory : public IProgressFactory {
 public:
  CConsoleProgressFactory(CConsoleLine& line, bool bDraw);
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;
  // After a job that wrote its page: the bar at 100%, left on its line.
  void ShowDone();

 private:
  CConsoleLine& m_line;
  bool m_bDraw;
  QString m_lastStatus;
  bool m_bShown = false;
};
