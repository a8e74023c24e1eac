/*
 * Turns bar positions into percent labels and holds a cancel request until it is polled.
 * RefreshPercent compares with the last label and reports only a change.
 */
#include "platform/ProgressModel.h"

#include "platform/SystemTexts.h"

CProgressModel::CProgressModel() : m_percentLabel(QString::fromUtf8(SystemTexts::kPercentInitial)) {}

void CProgressModel::SetBarRange(int low, int high) {
  m_nRangeHigh = high;
  m_nRangeLow = low;
}

QString CProgressModel::PercentText(int position, int low, int high) {
  // Computed wide, so no position can overflow; equal bounds show 0%.
  const qint64 span = static_cast<qint64>(high) - low;
  qint64 percent = span == 0 ? 0 : (static_cast<qint64>(position) - low) * 100 / span;
  // Positions past the range wrap: 250 in 0 to 100 gives 50%, but exactly 100 stays instead of
  // folding to 0%.
  if (percent != 100) percent %= 100;
  return QString::number(percent) + QLatin1Char('%');
}

bool CProgressModel::RefreshPercent(int position, QString* text) {
  const QString label = PercentText(position, m_nRangeLow, m_nRangeHigh);
  if (label == m_percentLabel) return false;
  m_percentLabel = label;
  if (text) *text = label;
  return true;
}

bool CProgressModel::PollCancel() {
  const bool pressed = m_bCancelPressed;
  // Cleared on reading, so a press is reported by one poll only.
  m_bCancelPressed = false;
  return pressed;
}
