#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <atomic>
#include <memory>

#include "media/ThumbnailMaker.h"
#include "thumbnail/ThumbnailLimits.h"

// One pemtar-thumbnailer process, which decodes pictures for this one, so
// a picture that crashes a decoder, exhausts its memory or spins ends that
// process only. It is bounded in address space and per picture in
// processor and wall-clock time, writes no core, is in a process group of
// its own and is ended by the kernel with the thread that started it.
class CThumbnailWorker {
 public:
  enum class EEnd { Replied, Lost, Cancelled, NotTaken };

  // Null when the process cannot be made.
  static std::unique_ptr<CThumbnailWorker> Start(const QByteArray& program, const SThumbnailLimits& limits);
  // Ends the process at once, whatever it is doing, and reaps it.
  ~CThumbnailWorker();
  CThumbnailWorker(const CThumbnailWorker&) = delete;
  CThumbnailWorker& operator=(const CThumbnailWorker&) = delete;

  // Hands the worker one picture and waits for its answer. Lost when the
  // worker died, hit a limit or answered nonsense, Cancelled when `cancel`
  // was set first, NotTaken when it had died before it got the picture;
  // each time the process is gone and `made` is left Undecodable. The
  // worker needs no path: it gets both descriptors.
  // A `view` of -1 asks for no view copy.
  EEnd Make(int source, int box, int destination, int view, const std::atomic<bool>* cancel, SThumbnail* made);

  // False until the worker has answered once.
  bool HasAnswered() const { return m_bAnswered; }

 private:
  CThumbnailWorker(pid_t pid, int socket, int wallMilliseconds);
  void End();

  pid_t m_pid;
  int m_socket;
  int m_nWallMilliseconds;
  bool m_bAnswered = false;
};
