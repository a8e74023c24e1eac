#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "media/ThumbnailMaker.h"
#include "thumbnail/ThumbnailLimits.h"
#include "worker/WorkerPool.h"

// Thumbnails made by pemtar-thumbnailer processes, kept for the next call
// once they have answered. A worker that dies or runs out of a limit costs
// its picture alone, Undecodable. This side needs nothing but Qt Core.
class CWorkerThumbnailMaker : public IThumbnailMaker {
 public:
  explicit CWorkerThumbnailMaker(QByteArray program = InstalledProgram(), SThumbnailLimits limits = {});

  // A set `cancel` ends the worker in hand at once.
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel = nullptr,
                           int view = -1) override;

  // The installed worker, or the one PEMTAR_THUMBNAILER names.
  static QByteArray InstalledProgram();
  // False, with the reason, when the worker cannot be run at all.
  bool CanRun(QString* reason) const { return m_workers.CanRun(reason); }

 private:
  CWorkerPool m_workers;
};
