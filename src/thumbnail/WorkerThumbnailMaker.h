#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "media/ThumbnailMaker.h"
#include "thumbnail/StarterThread.h"
#include "thumbnail/ThumbnailLimits.h"

class CThumbnailWorker;

// Thumbnails made by pemtar-thumbnailer processes: one per call in
// progress, each kept for the next call once it has answered, so a job
// pays the workers' start once per core. A worker that dies or runs out of
// a limit costs its picture alone, Undecodable, and the next call starts
// another. This side needs nothing but Qt Core.
class CWorkerThumbnailMaker : public IThumbnailMaker {
 public:
  explicit CWorkerThumbnailMaker(QByteArray program = InstalledProgram(), SThumbnailLimits limits = {});
  ~CWorkerThumbnailMaker() override;

  // A set `cancel` ends the worker in hand at once.
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr,
                           int view = -1) override;

  // Where the worker is installed beside the program that runs it:
  // ../lib/pemtar/ from the program's folder, as for pemtar-cli in the build
  // tree. PEMTAR_THUMBNAILER names another, for a program run from
  // elsewhere: the window in the build tree, or a test.
  static QByteArray InstalledProgram();
  // False, with the reason, when the worker cannot be run at all.
  bool CanRun(QString* reason) const;

 private:
  std::unique_ptr<CThumbnailWorker> TakeWorker();

  QByteArray m_program;
  SThumbnailLimits m_limits;
  // Before the idle workers, so that it ends after them.
  CStarterThread m_starter;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<CThumbnailWorker>> m_idle;
};
