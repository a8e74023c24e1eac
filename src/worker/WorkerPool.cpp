/*
 * Lends worker processes to calls and keeps those that replied for later ones. Call gets an idle
 * or new worker from TakeWorker and runs the exchange outside the mutex, so calls proceed side by
 * side. The idle list and live count change under the mutex, and m_returned then wakes calls that
 * are waiting for a worker.
 */
#include "worker/WorkerPool.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>

#include "platform/ResourceShortage.h"
#include "platform/SystemReason.h"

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

std::unique_ptr<CWorkerProcess> CWorkerPool::TakeWorker(int* error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (!m_idle.empty()) {
      std::unique_ptr<CWorkerProcess> worker = std::move(m_idle.back());
      m_idle.pop_back();
      return worker;
    }
    lock.unlock();
    std::unique_ptr<CWorkerProcess> started;
    m_starter.Call([&] { started = CWorkerProcess::Start(m_program, m_limits, error); });
    lock.lock();
    if (started) {
      ++m_nLive;
      return started;
    }
    // With no live worker nothing would end the wait below, so the call fails instead.
    if (!IsResourceShortage(*error) || m_nLive == 0) return nullptr;
    const size_t live = m_nLive;
    // With 3 live, a fall to 2 also ends the wait, as the ended worker may have freed what a start
    // needs.
    m_returned.wait(lock, [&] { return !m_idle.empty() || m_nLive < live; });
  }
}

bool CWorkerPool::Call(const std::function<CWorkerProcess::EEnd(CWorkerProcess&)>& exchange, QString* reason) {
  for (;;) {
    int error = 0;
    std::unique_ptr<CWorkerProcess> worker = TakeWorker(&error);
    if (!worker) {
      if (reason) *reason = SystemReason(error);
      return false;
    }
    const CWorkerProcess::EEnd end = exchange(*worker);
    // A worker that has answered before may have died idle, so another is tried. A new one is not
    // replaced, or a program that dies at its start would be started without end.
    const bool bAgain = end == CWorkerProcess::EEnd::NotTaken && worker->HasAnswered();
    // Ended before the count falls, so a woken call finds its descriptors already closed.
    if (end != CWorkerProcess::EEnd::Replied) worker.reset();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (worker) {
        m_idle.push_back(std::move(worker));
      } else {
        --m_nLive;
      }
    }
    m_returned.notify_all();
    if (bAgain) continue;
    return true;
  }
}
