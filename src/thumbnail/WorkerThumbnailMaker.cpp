#include "thumbnail/WorkerThumbnailMaker.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>

#include "platform/FileSystem.h"
#include "thumbnail/ThumbnailWorker.h"

CWorkerThumbnailMaker::CWorkerThumbnailMaker(QByteArray program, SThumbnailLimits limits)
    : m_program(std::move(program)), m_limits(limits) {}

CWorkerThumbnailMaker::~CWorkerThumbnailMaker() = default;

QByteArray CWorkerThumbnailMaker::InstalledProgram() {
  const QByteArray named = qgetenv("PEMTAR_THUMBNAILER");
  if (!named.isEmpty()) return named;
  return QFile::encodeName(QCoreApplication::applicationDirPath()) + "/../lib/pemtar/pemtar-thumbnailer";
}

bool CWorkerThumbnailMaker::CanRun(QString* reason) const {
  if (access(m_program.constData(), X_OK) == 0) return true;
  *reason = QFile::decodeName(m_program) + QStringLiteral(": ") + SystemReason(errno);
  return false;
}

std::unique_ptr<CThumbnailWorker> CWorkerThumbnailMaker::TakeWorker() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_idle.empty()) {
      std::unique_ptr<CThumbnailWorker> worker = std::move(m_idle.back());
      m_idle.pop_back();
      return worker;
    }
  }
  std::unique_ptr<CThumbnailWorker> started;
  m_starter.Call([&] { started = CThumbnailWorker::Start(m_program, m_limits); });
  return started;
}

SThumbnail CWorkerThumbnailMaker::MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel,
                                                int view) {
  SThumbnail made;
  // A worker kept idle may have been killed since; the picture then goes
  // to the next, or to a new one.
  for (;;) {
    if (cancel && cancel->load()) return made;
    std::unique_ptr<CThumbnailWorker> worker = TakeWorker();
    if (!worker) return made;
    const CThumbnailWorker::EEnd end = worker->Make(source, box, destination, view, cancel, &made);
    if (end == CThumbnailWorker::EEnd::NotTaken && worker->HasAnswered()) continue;
    if (end == CThumbnailWorker::EEnd::Replied) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_idle.push_back(std::move(worker));
    }
    return made;
  }
}
