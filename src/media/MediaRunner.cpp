/*
 * Runs one turn for each distinct source on the workers and keeps the first failure, under a lock.
 */
#include "media/MediaRunner.h"

#include <mutex>

CParallelRun::EEnd CMediaRunner::Run(int threads, IProgressWindow& progress, int firstPosition, int lastPosition,
                                     const std::vector<size_t>& order, const Turn& turn, QString* failure) const {
  const std::vector<size_t>& firsts = m_distinct.Firsts();
  std::atomic<bool> bStop{false};
  std::mutex mutex;
  bool bFailed = false;
  const auto work = [&](size_t place) {
    QString why;
    // `place` counts distinct sources: for a, b, a, c and an empty order, place 2 is index 3 in
    // the list.
    if (turn(firsts[order.empty() ? place : order[place]], bStop, &why)) return true;
    std::lock_guard<std::mutex> lock(mutex);
    if (!bFailed) {
      bFailed = true;
      *failure = why;
    }
    return false;
  };
  return CParallelRun::Run(firsts.size(), threads, progress, firstPosition, lastPosition, work, bStop, failure);
}
