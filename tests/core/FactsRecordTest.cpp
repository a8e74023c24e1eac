/*
 * Checks which calendar days a facts record accepts, through both IsPlausibleDay and IsSane, which
 * must agree on each row. The accepted days then go through FormatFacts and ParseFacts and must
 * come back unchanged.
 */
#include <gtest/gtest.h>

#include "media/FactsRecord.h"

namespace {

// A day is kept only when it can be, and every day that can be comes back
// from the folder as it went in: a leap day too.
TEST(FactsRecordTest, EveryDayThatCanBeIsKeptAndNoOther) {
  // The year 1900 divides by 100 but not by 400, so its 29 February is refused, while that of 2000
  // is kept. Years run from 1800 to 9999, both ends included.
  struct SRow {
    int m_year, m_month, m_day;
    bool m_bPlausible;
  } rows[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {2000, 2, 29, true},  {1900, 2, 29, false},
      {2023, 2, 28, true},  {2023, 4, 30, true},  {2023, 4, 31, false}, {2023, 12, 31, true},
      {2023, 1, 31, true},  {2023, 13, 1, false}, {2023, 0, 1, false},  {2023, 6, 0, false},
      {1800, 1, 1, true},   {1799, 12, 31, false}, {9999, 12, 31, true}, {10000, 1, 1, false},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.m_year) + "-" + std::to_string(row.m_month) + "-" + std::to_string(row.m_day));
    EXPECT_EQ(SFactsRecord::IsPlausibleDay(row.m_year, row.m_month, row.m_day), row.m_bPlausible);
    SFactsRecord record;
    record.m_kind = EFileKind::Image;
    record.m_read = SFactsRecord::ERead::Read;
    record.m_facts.m_nTakenYear = row.m_year;
    record.m_facts.m_nTakenMonth = row.m_month;
    record.m_facts.m_nTakenDay = row.m_day;
    EXPECT_EQ(SFactsRecord::IsSane(record.m_facts), row.m_bPlausible);
    // A refused day has no round trip to make, so only plausible rows are formatted and parsed.
    if (!row.m_bPlausible) continue;
    QHash<QByteArray, SFactsRecord> found;
    ASSERT_TRUE(ParseFacts(FormatFacts({{"00112233445566778899aabbccddeeff", record}}), &found));
    ASSERT_EQ(found.size(), 1);
    const SMediaFacts& back = found.begin()->m_facts;
    EXPECT_EQ(back.m_nTakenYear, row.m_year);
    EXPECT_EQ(back.m_nTakenMonth, row.m_month);
    EXPECT_EQ(back.m_nTakenDay, row.m_day);
  }
}

}  // namespace
