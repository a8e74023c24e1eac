#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "media/FactsReader.h"
#include "worker/WorkerLimits.h"
#include "worker/WorkerPool.h"

// Facts read by pemtar-facts processes, kept for the next call once they
// have answered. A worker that dies or runs out of a limit costs its file
// alone, Unreadable. This side needs nothing but Qt Core.
class CWorkerFactsReader : public IFactsReader {
 public:
  explicit CWorkerFactsReader(QByteArray program = InstalledProgram(), SWorkerLimits limits = DefaultLimits());

  // A set `cancel` ends the worker in hand at once.
  EFactsRead ReadFacts(int source, EFileKind kind, SMediaFacts* facts, const std::atomic<bool>* cancel = nullptr,
                       SMediaTags* tags = nullptr, SFactsNote* note = nullptr) override;

  // The installed worker, or the one PEMTAR_FACTS names.
  static QByteArray InstalledProgram();
  // Headers take far less than pictures: a file that needs more is no file
  // of ours.
  static SWorkerLimits DefaultLimits();
  bool CanRun(QString* reason) const { return m_workers.CanRun(reason); }

 private:
  CWorkerPool m_workers;
};
