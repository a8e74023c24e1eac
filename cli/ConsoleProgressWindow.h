#pragma once

#include <QString>

#include "platform/ProgressModel.h"
#include "platform/ProgressWindow.h"

class CConsoleLine;

// The progress window on a terminal: the status, a bar and the percent label
// redrawn in place on standard error. It has no Cancel: Ctrl-C ends the
// program.
class CConsoleProgressWindow : public IProgressWindow {
 public:
  CConsoleProgressWindow(CConsoleLine& line, bool bDraw);
  ~CConsoleProgressWindow() override;

  bool OpenWindow() override;
  void SetBarRange(int low, int high) override;
  void ShowStatus(const QString& text) override;
  void ShowProgress(int position) override;
  bool PollCancel() override;

 private:
  int FilledCells() const;
  void Draw();

  CConsoleLine& m_line;
  bool m_bDraw;
  bool m_bOpen = false;
  CProgressModel m_model;
  QString m_status;
  int m_nPosition = 0;
  bool m_bPositionShown = false;
  int m_nDrawnCells = -1;
};
