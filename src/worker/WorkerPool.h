#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "worker/StarterThread.h"
#include "worker/WorkerLimits.h"
#include "worker/WorkerProcess.h"

// The worker processes of one program: one per call in progress, each kept
// for the next call once it has answered, so a job pays the workers' start
// once per core. A worker that dies or runs out of a limit costs its file
// alone, and the next call starts another. Safe to call from several
// threads at once; this side needs nothing but Qt Core.
class CWorkerPool {
 public:
  CWorkerPool(QByteArray program, SWorkerLimits limits);
  ~CWorkerPool();

  // Where a worker is installed beside the program that runs it:
  // ../lib/pemtar/`name` from the program's folder, as for pemtar-cli in the
  // build tree. The variable `overrideName` names another, for a program run
  // from elsewhere: the window in the build tree, or a test.
  static QByteArray InstalledProgram(const char* overrideName, const char* name);
  // False, with the reason, when the worker cannot be run at all.
  bool CanRun(QString* reason) const;

  // Has one worker take `exchange`, whose end says whether the worker is
  // kept. A worker kept idle may have been killed since; the file then goes
  // to the next, or to a new one. A worker that cannot be started for want
  // of descriptors or processes is waited for while other calls hold
  // workers: one of theirs is free soon. False when no worker could be
  // started,
  // with the system's reason in `*reason` where asked: this process is out
  // of descriptors or processes, and the file is not the worker's fault.
  bool Call(const std::function<CWorkerProcess::EEnd(CWorkerProcess&)>& exchange, QString* reason = nullptr);

 private:
  std::unique_ptr<CWorkerProcess> TakeWorker(int* error);

  QByteArray m_program;
  SWorkerLimits m_limits;
  // Before the idle workers, so that it ends after them.
  CStarterThread m_starter;
  std::mutex m_mutex;
  // Signalled when a worker goes idle or ends.
  std::condition_variable m_returned;
  std::vector<std::unique_ptr<CWorkerProcess>> m_idle;
  // The workers started and not yet ended, idle or in a call.
  size_t m_nLive = 0;
};
