#pragma once

#include "platform/ProgressWindow.h"

class CConsoleLine;

class CConsoleProgressFactory : public IProgressFactory {
 public:
  CConsoleProgressFactory(CConsoleLine& line, bool bDraw);
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;

 private:
  CConsoleLine& m_line;
  bool m_bDraw;
};
