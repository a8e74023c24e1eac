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
  // The bar full, "100%", after the status last shown: the end of a job that
  // was done, kept on its line.
  static void ShowDone(CConsoleLine& line, const QString& status);
  ~CConsoleProgressWindow() override;

  bool OpenWindow() override;
  void SetBarRange(int low, int high) override;
  void ShowStatus(const QString& text) override;
  void ShowProgress(int position) override;
  bool PollCancel() override;
  // Said on standard error whatever the bar: a run that waits is never
  // silent, also with -q or off a terminal.
  void ShowWait(const QString& status, const QString& line) override;
  const QString& Status() const { return m_status; }

 private:
  int FilledCells() const;
  void Draw();
  static QString Line(const QString& status, const QString& bar, int columns);

  CConsoleLine& m_line;
  bool m_bDraw;
  bool m_bOpen = false;
  CProgressModel m_model;
  QString m_status;
  int m_nPosition = 0;
  bool m_bPositionShown = false;
  int m_nDrawnCells = -1;
};
