/*
 * Hands out the indexes below count through one atomic counter, while the calling thread waits on
 * a condition variable, moves the bar and polls for Cancel. Workers report each finished item
 * through done and bFailed under the mutex. Setting stop, on a failure or a Cancel, keeps them
 * from taking more.
 */
#include "output/ParallelRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ProgressWindow.h"

namespace {

// How long the progress thread waits for a result before it lets the
// window's events run anyway.
constexpr std::chrono::milliseconds kPollInterval(100);

}  // namespace

CParallelRun::EEnd CParallelRun::Run(size_t count, int threads, IProgressWindow& progress, int firstPosition,
                                     int lastPosition, const std::function<bool(size_t)>& work,
                                     std::atomic<bool>& stop) {
  if (count == 0) return EEnd::Done;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  size_t done = 0;
  bool bFailed = false;

  auto worker = [&] {
    for (;;) {
      if (stop) return;
      const size_t item = next++;
      if (item >= count) return;
      const bool bWorked = work(item);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++done;
        if (!bWorked) bFailed = true;
      }
      if (!bWorked) stop = true;
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  // At least one thread, and no more than there are items: 0 asked for gives 1, and 8 for 3 items
  // gives 3.
  const size_t threadCount = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), count);
  workers.reserve(threadCount);
  for (size_t t = 0; t < threadCount; ++t) workers.emplace_back(worker);

  bool bCancelled = false;
  size_t shown = 0;
  for (;;) {
    size_t now;
    bool bEnded;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait_for(lock, kPollInterval, [&] { return done != shown || bFailed; });
      now = done;
      bEnded = done == count || bFailed;
    }
    if (bEnded) break;
    if (progress.PollCancel()) {
      bCancelled = true;
      stop = true;
      break;
    }
    if (now != shown) {
      shown = now;
      const qint64 span = static_cast<qint64>(lastPosition) - firstPosition;
      // From 10 to 50 with 2 of 8 items done, the bar stands at 10 + 40 * 2 / 8 = 20.
      progress.ShowProgress(firstPosition +
                            static_cast<int>(span * static_cast<qint64>(now) / static_cast<qint64>(count)));
    }
  }
  // The workers use the locals above by reference, so they must end before this returns, even
  // after a Cancel.
  for (std::thread& thread : workers) thread.join();
  // A failure outranks a Cancel, since an item in hand may still fail after it.
  if (bFailed) return EEnd::Failed;
  if (bCancelled) return EEnd::Cancelled;
  progress.ShowProgress(lastPosition);
  return EEnd::Done;
}
