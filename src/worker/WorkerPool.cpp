/*
 * Lends each exchange a worker of its own, an idle one if there is one, otherwise one started
 * through m_starter. The mutex covers the idle list alone, so exchanges run side by side. A worker
 * not put back is ended by its destructor.
 */
#include "worker/WorkerPool.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>

#include "platform/FileSystem.h"

CWorkerPool::CWorkerPool(QByteArray program, SWorkerLimits limits)
    : m_program(std::move(program)), m_limits(limits) {}

CWorkerPool::~CWorkerPool() = default;

QByteArray CWorkerPool::InstalledProgram(const char* overrideName, const char* name) {
  const QByteArray named = qgetenv(overrideName);
  if (!named.isEmpty()) return named;
  return QFile::encodeName(QCoreApplication::applicationDirPath()) + "/../lib/pemtar/" + name;
}

bool CWorkerPool::CanRun(QString* reason) const {
  if (access(m_program.constData(), X_OK) == 0) return true;
  *reason = QFile::decodeName(m_program) + QStringLiteral(": ") + SystemReason(errno);
  return false;
}

std::unique_ptr<CWorkerProcess> CWorkerPool::TakeWorker() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_idle.empty()) {
      std::unique_ptr<CWorkerProcess> worker = std::move(m_idle.back());
      m_idle.pop_back();
      return worker;
    }
  }
  std::unique_ptr<CWorkerProcess> started;
  m_starter.Call([&] { started = CWorkerProcess::Start(m_program, m_limits); });
  return started;
}

bool CWorkerPool::Call(const std::function<CWorkerProcess::EEnd(CWorkerProcess&)>& exchange) {
  for (;;) {
    std::unique_ptr<CWorkerProcess> worker = TakeWorker();
    if (!worker) return false;
    const CWorkerProcess::EEnd end = exchange(*worker);
    // Only a worker that has answered before is replaced here. A new one that dies before taking
    // its request ends the loop with true, so a program that fails at every start cannot keep it
    // going forever.
    if (end == CWorkerProcess::EEnd::NotTaken && worker->HasAnswered()) continue;
    if (end == CWorkerProcess::EEnd::Replied) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_idle.push_back(std::move(worker));
    }
    return true;
  }
}
