#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <vector>

#include "page/NewFileFolder.h"

// A folder that passes new files on to another and fails on cue: the n-th
// Create or Publish fails with the reason given, or every new file is on a
// full disk (/dev/full: each write fails with ENOSPC and the publish too).
// It records what was published and the largest file it saw, so a test can
// tell what a writer left and how much it wrote. Safe from several threads.
class CFailingNewFileFolder : public INewFileFolder {
 public:
  explicit CFailingNewFileFolder(INewFileFolder& folder) : m_folder(folder) {}

  // 1 for the first call, 0 for never.
  void FailCreate(int nth, const QString& reason);
  void FailPublish(int nth, const QString& reason);
  void FillDisk() { m_bFull = true; }

  bool Create(const QByteArray& name, SNewFile* file, QString* reason) override;
  bool Publish(SNewFile* file, const QByteArray& name, QString* reason) override;
  void Discard(SNewFile* file) override;

  std::vector<QByteArray> Published() const;
  qint64 LargestFile() const;
  int Creates() const;
  // Files created and neither published nor discarded.
  int Open() const;

 private:
  void Measure(int fd);

  INewFileFolder& m_folder;
  mutable std::mutex m_mutex;
  int m_nFailCreate = 0, m_nFailPublish = 0;
  QString m_createReason, m_publishReason;
  bool m_bFull = false;
  int m_nCreates = 0, m_nPublishes = 0, m_nOpen = 0;
  qint64 m_nLargest = 0;
  std::vector<QByteArray> m_published;
};
