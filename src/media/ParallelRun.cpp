#include "media/ParallelRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ProgressWindow.h"

namespace {

// How long the progress thread waits for a result before it lets the
// window's events run anyway.
constexpr std::chrono::milliseconds kPollInterval(100);

// Whatever leaves Run early, an exception on the calling thread included,
// no worker is left running: a thread destroyed unjoined ends the program.
struct SJoinAll {
  std::vector<std::thread>& m_workers;
  std::atomic<bool>& m_bStop;
  ~SJoinAll() {
    for (std::thread& worker : m_workers) {
      if (!worker.joinable()) continue;
      m_bStop = true;
      worker.join();
    }
  }
};

}  // namespace

CParallelRun::EEnd CParallelRun::Run(size_t count, int threads, IProgressWindow& progress, int firstPosition,
                                     int lastPosition, const std::function<bool(size_t)>& work, std::atomic<bool>& stop,
                                     QString* reason) {
  if (count == 0) return EEnd::Done;
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  size_t done = 0;
  bool bFailed = false;
  // An exception that leaves a thread ends the program; the first one is
  // kept for the calling thread, where the job can say what happened.
  std::exception_ptr thrown;

  auto worker = [&] {
    try {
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
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!thrown) thrown = std::current_exception();
      }
      stop = true;
      finished.notify_one();
    }
  };

  std::vector<std::thread> workers;
  SJoinAll joinAll{workers, stop};
  const size_t threadCount = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), count);
  workers.reserve(threadCount);
  try {
    for (size_t t = 0; t < threadCount; ++t) workers.emplace_back(worker);
  } catch (const std::system_error& error) {
    if (workers.empty()) {
      if (reason) *reason = QString::fromLocal8Bit(error.code().message().c_str());
      return EEnd::Failed;
    }
  }

  bool bCancelled = false;
  size_t shown = 0;
  for (;;) {
    size_t now;
    bool bEnded;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait_for(lock, kPollInterval, [&] { return done != shown || bFailed || thrown; });
      now = done;
      bEnded = done == count || bFailed || thrown;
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
      progress.ShowProgress(firstPosition +
                            static_cast<int>(span * static_cast<qint64>(now) / static_cast<qint64>(count)));
    }
  }
  for (std::thread& thread : workers) thread.join();
  if (thrown) std::rethrow_exception(thrown);
  if (bFailed) return EEnd::Failed;
  if (bCancelled) return EEnd::Cancelled;
  progress.ShowProgress(lastPosition);
  return EEnd::Done;
}
