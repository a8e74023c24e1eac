#include <gtest/gtest.h>
#include <sched.h>

#include <limits>

#include "platform/MachineShare.h"

namespace {

struct SShareCase {
  unsigned m_allowed;
  unsigned m_online;
  double m_load;
  unsigned m_wanted;
  unsigned m_threads;
};

TEST(MachineShareTest, ThreadsFollowTheAllowedCpusAndTheLoad) {
  const SShareCase cases[] = {
      // A quiet machine: what is wanted, up to its cores.
      {15, 15, 0, 5, 5},
      {15, 15, 0, 32, 15},
      {15, 15, 0.4, 32, 14},
      // Two cores allowed, or one.
      {2, 15, 0, 5, 2},
      {1, 15, 0, 5, 1},
      {1, 1, 0, 5, 1},
      // Under load: the cores left free, rounded down.
      {15, 15, 10, 5, 5},
      {15, 15, 12.2, 5, 2},
      {15, 15, 13.5, 5, 1},
      // One free or none: the caller's own thread only.
      {15, 15, 14, 5, 1},
      {15, 15, 30, 5, 1},
      {15, 15, 174, 5, 1},
      // The load spread over the machine, part of it on the allowed CPUs.
      {2, 16, 8, 5, 1},
      {4, 16, 8, 5, 2},
      {8, 16, 4, 5, 5},
      // Nothing known, nothing wanted, or a load that makes no sense.
      {0, 0, 0, 5, 1},
      {4, 2, 0, 5, 4},
      {15, 15, 0, 0, 1},
      {15, 15, -3, 5, 5},
      {15, 15, std::numeric_limits<double>::quiet_NaN(), 5, 5},
      {15, 15, std::numeric_limits<double>::infinity(), 5, 5},
  };
  for (const SShareCase& c : cases) {
    EXPECT_EQ(CMachineShare::ThreadsFor({c.m_allowed, c.m_online, c.m_load}, c.m_wanted), c.m_threads)
        << c.m_allowed << " of " << c.m_online << " CPUs, load " << c.m_load << ", " << c.m_wanted << " wanted";
  }
}

// The affinity is the calling thread's: pinned to one CPU, it has one.
TEST(MachineShareTest, TheAffinityIsRead) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const SMachineShare all = CMachineShare::Now();
  EXPECT_EQ(all.m_allowedCpus, static_cast<unsigned>(CPU_COUNT(&before)));
  EXPECT_GE(all.m_onlineCpus, all.m_allowedCpus);
  EXPECT_GE(all.m_load, 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const SMachineShare pinned = CMachineShare::Now();
  const unsigned threads = CMachineShare::ThreadsNow(8);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned.m_allowedCpus, 1u);
  EXPECT_EQ(threads, 1u);
}

}  // namespace
