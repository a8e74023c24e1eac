#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

class IProgressWindow;

// Runs a list's items on worker threads while the calling thread keeps the
// progress window alive and watches for Cancel.
class CParallelRun {
 public:
  enum class EEnd { Done, Cancelled, Failed };

  // Calls work(i) once for each i below count, on `threads` threads. A work
  // that returns false has failed: no worker takes a new item after it. On
  // Cancel `stop` is set, so work in hand can end early; the bar moves from
  // firstPosition to lastPosition as items finish.
  static EEnd Run(size_t count, int threads, IProgressWindow& progress, int firstPosition, int lastPosition,
                  const std::function<bool(size_t)>& work, std::atomic<bool>& stop);
};
