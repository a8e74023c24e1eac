#pragma once

#include <QString>

// The state behind a progress window that does not depend on a toolkit: the
// range, the percent label and the cancel flag. The window and the command
// line's bar each keep one.
class CProgressModel {
 public:
  CProgressModel();

  void SetBarRange(int low, int high);
  int RangeLow() const { return m_nRangeLow; }
  int RangeHigh() const { return m_nRangeHigh; }

  // The label for a position: the percentage folded into -99..100, as "40%".
  static QString PercentText(int position, int low, int high);
  // Returns true and the new text when the label must change for this position.
  bool RefreshPercent(int position, QString* text);
  const QString& PercentLabel() const { return m_percentLabel; }

  void OnCancel() { m_bCancelPressed = true; }
  bool PollCancel();

 private:
  int m_nRangeLow = 0;
  int m_nRangeHigh = 100;
  bool m_bCancelPressed = false;
  QString m_percentLabel;  // starts as the window's initial "0%"
};
