#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "ScriptedProgress.h"
#include "media/ParallelRun.h"

namespace {

// A window whose events fail, as a window's code may throw on the calling
// thread while the workers run.
class CThrowingWindow : public IProgressWindow {
 public:
  bool OpenWindow() override { return true; }
  void SetBarRange(int, int) override {}
  void ShowStatus(const QString&) override {}
  void ShowProgress(int) override {}
  bool PollCancel() override { throw std::runtime_error("window gone"); }
};

// Many slow items on four workers: a run that stops early has started far
// fewer than all of them.
constexpr size_t kItems = 200;

class ParallelRunTest : public ::testing::Test {
 protected:
  std::function<bool(size_t)> SlowWork(size_t throwingItem) {
    return [this, throwingItem](size_t item) {
      ++m_started;
      ++m_running;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --m_running;
      if (item == throwingItem) throw std::bad_alloc();
      return true;
    };
  }

  std::atomic<int> m_started{0};
  std::atomic<int> m_running{0};
  std::atomic<bool> m_stop{false};
  CScriptedProgressFactory m_progress;
};

// Memory that runs out on a worker reaches the calling thread, where the job
// can say so, rather than ending the program; the other workers stop too.
TEST_F(ParallelRunTest, AnExceptionOnAWorkerStopsTheRunAndIsThrownOnTheCallingThread) {
  auto window = m_progress.CreateProgressWindow();
  EXPECT_THROW(CParallelRun::Run(kItems, 4, *window, 0, 100, SlowWork(0), m_stop), std::bad_alloc);
  EXPECT_TRUE(m_stop);
  EXPECT_EQ(m_running, 0);
  EXPECT_LT(m_started, static_cast<int>(kItems / 2));
}

TEST_F(ParallelRunTest, AnExceptionOnTheCallingThreadLeavesNoWorkerRunning) {
  CThrowingWindow window;
  EXPECT_THROW(CParallelRun::Run(kItems, 4, window, 0, 100, SlowWork(kItems), m_stop), std::runtime_error);
  EXPECT_TRUE(m_stop);
  EXPECT_EQ(m_running, 0);
  EXPECT_LT(m_started, static_cast<int>(kItems / 2));
}

TEST_F(ParallelRunTest, ARunThatEndsWellLeavesStopAlone) {
  auto window = m_progress.CreateProgressWindow();
  EXPECT_EQ(CParallelRun::Run(8, 4, *window, 0, 100, SlowWork(8), m_stop), CParallelRun::EEnd::Done);
  EXPECT_FALSE(m_stop);
  EXPECT_EQ(m_started, 8);
  EXPECT_EQ(m_progress.Positions().back(), 100);
}

}  // namespace
