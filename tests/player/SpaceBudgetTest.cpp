#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/SpaceBudget.h"

namespace {

TEST(SpaceBudgetTest, SharesNeverAddUpToMoreThanTheWhole) {
  CSpaceBudget budget(10);
  const std::atomic<bool> cancelled(true);
  EXPECT_EQ(budget.Take(6, nullptr), 6);
  // What does not fit waits; a cancel ends the wait with nothing.
  EXPECT_EQ(budget.Take(6, &cancelled), 0);
  EXPECT_EQ(budget.Take(4, nullptr), 4);
  budget.Give(4);

  // A worker waiting for room gets it when another gives its share back.
  qint64 granted = 0;
  std::thread waiting([&] { granted = budget.Take(6, nullptr); });
  budget.Give(6);
  waiting.join();
  EXPECT_EQ(granted, 6);
  budget.Give(6);

  // More than the whole gets the whole, once no one holds any.
  EXPECT_EQ(budget.Take(25, nullptr), 10);
  budget.Give(10);
  {
    const CSpaceShare share(budget, 7, nullptr);
    EXPECT_EQ(share.Bytes(), 7);
    EXPECT_EQ(budget.Take(4, &cancelled), 0);
  }
  EXPECT_EQ(budget.Take(10, nullptr), 10);
}

}  // namespace
