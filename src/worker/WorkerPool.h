#pragma once

#include <QByteArray>
#include <QString>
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
  // to the next, or to a new one. False when no worker could be started.
  bool Call(const std::function<CWorkerProcess::EEnd(CWorkerProcess&)>& exchange);

 private:
  std::unique_ptr<CWorkerProcess> TakeWorker();

  QByteArray m_program;
  SWorkerLimits m_limits;
  // Before the idle workers, so that it ends after them.
  CStarterThread m_starter;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<CWorkerProcess>> m_idle;
};
