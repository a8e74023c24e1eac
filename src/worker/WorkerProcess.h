#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <memory>

#include "worker/WorkerLimits.h"

// The worker's end of the socket pair, under this number in the worker.
constexpr int kWorkerSocket = 3;

// One worker process, which parses files for this one, so a file that
// crashes a parser, exhausts its memory or spins ends that process only. It
// is bounded in address space and per file in processor and wall-clock
// time, writes no core, is in a process group of its own and is ended by the
// kernel with the thread that started it. One request and one reply pass
// each way per file, over a socket pair of datagrams that keep their bounds;
// the request carries the file's descriptors with it.
class CWorkerProcess {
 public:
  enum class EEnd { Replied, Lost, Cancelled, NotTaken };

  // Null, with errno in `*error` where asked, when the process cannot be
  // made, as when this one is out of descriptors or processes. The worker
  // gets the processor seconds it may spend per file as its one argument.
  static std::unique_ptr<CWorkerProcess> Start(const QByteArray& program, const SWorkerLimits& limits,
                                               int* error = nullptr);
  // Ends the process at once, whatever it is doing, and reaps it.
  ~CWorkerProcess();
  CWorkerProcess(const CWorkerProcess&) = delete;
  CWorkerProcess& operator=(const CWorkerProcess&) = delete;

  // Sends `request` with `fdCount` descriptors and waits for a reply of
  // exactly `replyBytes`. Lost when the worker died, hit a limit or answered
  // short, Cancelled when `cancel` was set first, NotTaken when it had died
  // before it got the request; each time the process is gone.
  EEnd Exchange(const void* request, size_t requestBytes, const int* fds, int fdCount, void* reply,
                size_t replyBytes, const std::atomic<bool>* cancel);
  // For a reply that makes no sense: the worker is not to be trusted again.
  void End();

  // False until the worker has answered once.
  bool HasAnswered() const { return m_bAnswered; }
  // The first line the worker's libraries printed on its standard error
  // while it had the last request in hand, its controls left out; empty
  // when they printed nothing. Whatever else they printed is dropped.
  const QByteArray& Message() const { return m_message; }

  // The first line of `printed` that says something, as Message gives it.
  static QByteArray FirstLine(const QByteArray& printed);

 private:
  CWorkerProcess(pid_t pid, int socket, int errors, int wallMilliseconds);
  // What the worker printed since the last look, kept in Message when
  // `bKeep`, else dropped.
  void ReadMessage(bool bKeep);

  pid_t m_pid;
  int m_socket;
  // The read end of the worker's standard error: a pipe whose ends never
  // wait, so a library that prints without end loses its lines, not its
  // time.
  int m_errors;
  QByteArray m_message;
  int m_nWallMilliseconds;
  bool m_bAnswered = false;
};
