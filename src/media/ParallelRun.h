#pragma once

#include <QString>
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
  //
  // An exception that leaves a work, memory running out included, stops the
  // run like a failure and is thrown again here once every worker has ended.
  // Where fewer threads can be started, those running share the list; where
  // none can, the run fails and `reason` takes the system's reason.
  static EEnd Run(size_t count, int threads, IProgressWindow& progress, int firstPosition, int lastPosition,
                  const std::function<bool(size_t)>& work, std::atomic<bool>& stop, QString* reason = nullptr);
};
