/*
 * Checks the progress model without a window: the percent text computed for a position on a range,
 * the label kept between refreshes, and the cancel flag handed over by polling. A refresh writes
 * the caller's text and returns true when the label differs from the one before, so each check
 * depends on the positions already sent to the same model.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "platform/ProgressModel.h"
#include "platform/SystemTexts.h"

namespace {

TEST(ProgressModelTest, PercentLabelFollowsEachPosition) {
  struct SRow {
    int m_low, m_high;
    std::vector<int> m_positions;
    std::vector<const char*> m_labels;
  };
  // Percentages are cut, not rounded: 2 of 3 gives 66%. Positions past the high end wrap, so 150
  // on 0..100 gives 50% and 200 gives 0%, while 100 itself stays 100%.
  const std::vector<SRow> rows = {
      {0, 100, {0, 40, 100, 150, 200, -5}, {"0%", "40%", "100%", "50%", "0%", "-5%"}},
      {0, 3, {1, 2, 3}, {"33%", "66%", "100%"}},
  };
  for (const SRow& row : rows) {
    CProgressModel model;
    model.SetBarRange(row.m_low, row.m_high);
    EXPECT_EQ(model.RangeLow(), row.m_low);
    EXPECT_EQ(model.RangeHigh(), row.m_high);
    for (size_t i = 0; i < row.m_positions.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << row.m_positions[i] << " on " << row.m_low << ".." << row.m_high);
      const QString expected = QString::fromLatin1(row.m_labels[i]);
      EXPECT_EQ(CProgressModel::PercentText(row.m_positions[i], row.m_low, row.m_high), expected);
      const QString before = model.PercentLabel();
      QString text = before;
      // Position 0 in the first row must return false, as a new model already says 0%.
      EXPECT_EQ(model.RefreshPercent(row.m_positions[i], &text), expected != before);
      EXPECT_EQ(text, expected);
      EXPECT_EQ(model.PercentLabel(), expected);
    }
  }
}

// The window's first label is in the form of every later one, so 0% is no
// change, and neither is a repeat.
TEST(ProgressModelTest, TheInitialLabelHasTheLaterFormAndRepeatsChangeNothing) {
  CProgressModel model;
  EXPECT_EQ(model.PercentLabel(), QString::fromUtf8(SystemTexts::kPercentInitial));
  EXPECT_EQ(model.PercentLabel(), CProgressModel::PercentText(0, 0, 100));
  QString text = QStringLiteral("untouched");
  EXPECT_FALSE(model.RefreshPercent(0, &text));
  EXPECT_EQ(text, QStringLiteral("untouched"));
  EXPECT_EQ(model.PercentLabel(), QStringLiteral("0%"));
  // Another position with the same label is no change either.
  EXPECT_TRUE(model.RefreshPercent(40, &text));
  // 140 wraps to 40%, the label already shown.
  EXPECT_FALSE(model.RefreshPercent(140, &text));
}

TEST(ProgressModelTest, CancelIsReportedOnceByTheNextPoll) {
  CProgressModel model;
  EXPECT_FALSE(model.PollCancel());
  model.OnCancel();
  // Two presses before a poll still make one report.
  model.OnCancel();
  EXPECT_TRUE(model.PollCancel());
  EXPECT_FALSE(model.PollCancel());
}

}  // namespace
