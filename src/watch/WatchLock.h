#pragma once

#include <QByteArray>
#include <QString>

// One watch a page: held by the run that watches it until that run ends,
// however it ends, so a second run for the same page knows and stops.
class CWatchLock {
 public:
  CWatchLock() = default;
  ~CWatchLock();
  CWatchLock(const CWatchLock&) = delete;
  CWatchLock& operator=(const CWatchLock&) = delete;

  // True when this run now watches the page at `pagePath` (made full).
  // False with the reason: another run's, naming its process, or the
  // system's when the lock cannot be made.
  bool Take(const QByteArray& pagePath, QString* whyNot);

 private:
  int m_fd = -1;
};
