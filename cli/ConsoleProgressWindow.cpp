#include "ConsoleProgressWindow.h"

#include <algorithm>

#include "ConsoleLine.h"

namespace {

constexpr int kBarCells = 20;

}  // namespace

CConsoleProgressWindow::CConsoleProgressWindow(CConsoleLine& line, bool bDraw) : m_line(line), m_bDraw(bDraw) {}

CConsoleProgressWindow::~CConsoleProgressWindow() {
  if (m_bOpen && m_bDraw) {
    m_line.ClearInPlace();
  }
}

bool CConsoleProgressWindow::OpenWindow() {
  m_bOpen = true;
  m_nPosition = m_model.RangeLow();
  return true;
}

void CConsoleProgressWindow::SetBarRange(int low, int high) { m_model.SetBarRange(low, high); }

void CConsoleProgressWindow::ShowStatus(const QString& text) {
  m_status = text;
  Draw();
}

void CConsoleProgressWindow::ShowProgress(int position) {
  // The page builder reports after every file; most reports repeat the last.
  if (m_bPositionShown && position == m_nPosition) {
    return;
  }
  m_bPositionShown = true;
  m_nPosition = position;
  QString label;
  const bool bLabelChanged = m_model.RefreshPercent(position, &label);
  if (bLabelChanged || FilledCells() != m_nDrawnCells) {
    Draw();
  }
}

void CConsoleProgressWindow::ShowWait(const QString& status, const QString& line) {
  m_line.PrintMessage(line);
  ShowStatus(status);
}

bool CConsoleProgressWindow::PollCancel() {
  // Ctrl-C ends the whole program instead (see CStopSignals): a job cut
  // short on the command line writes nothing.
  return false;
}

int CConsoleProgressWindow::FilledCells() const {
  const qint64 low = m_model.RangeLow();
  const qint64 span = qint64(m_model.RangeHigh()) - low;
  if (span <= 0) {
    return 0;
  }
  const qint64 cells = (m_nPosition - low) * kBarCells / span;
  return static_cast<int>(std::clamp<qint64>(cells, 0, kBarCells));
}

void CConsoleProgressWindow::Draw() {
  if (!m_bOpen || !m_bDraw) {
    return;
  }
  m_nDrawnCells = FilledCells();
  // Before any position is shown, the figure of where the bar stands.
  const QString label = m_bPositionShown
                            ? m_model.PercentLabel()
                            : CProgressModel::PercentText(m_nPosition, m_model.RangeLow(), m_model.RangeHigh());
  const QString bar = QStringLiteral("[") + QString(m_nDrawnCells, QLatin1Char('#')) +
                      QString(kBarCells - m_nDrawnCells, QLatin1Char('-')) + QStringLiteral("] ") + label;
  m_line.ShowInPlace(Line(m_status, bar, m_line.Columns()));
}

QString CConsoleProgressWindow::Line(const QString& status, const QString& bar, int columns) {
  // A line wider than the terminal wraps, and the carriage return then no
  // longer reaches its start. Wide characters take two columns, so the
  // status is counted twice over.
  if (status.isEmpty() || (columns > 0 && status.size() * 2 + bar.size() + 1 >= columns)) return bar;
  return status + QLatin1Char(' ') + bar;
}

void CConsoleProgressWindow::ShowDone(CConsoleLine& line, const QString& status) {
  // The writer's last figure is the one after its last full chunk, so a job
  // that is done says so itself.
  const QString bar = QStringLiteral("[") + QString(kBarCells, QLatin1Char('#')) + QStringLiteral("] ") +
                      CProgressModel::PercentText(100, 0, 100);
  line.ShowInPlace(Line(status, bar, line.Columns()));
  line.EndInPlace();
}
