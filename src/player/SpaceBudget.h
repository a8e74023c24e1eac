#pragma once

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <mutex>

// Bytes of temporary files that the tools of one job may hold at once, across
// all its workers. A tool's share is the most it may write (its file-size
// limit for each file it writes), taken before it starts and given back when
// its files are published or discarded, so the job's temporary space stays
// within the total whatever the files say of themselves.
class CSpaceBudget {
 public:
  explicit CSpaceBudget(qint64 bytes) : m_nTotal(bytes) {}

  // Waits until `bytes` fit beside what the other workers hold. A request for
  // more than the whole budget gets the whole budget once no one holds any.
  // Returns the bytes granted, or 0 when `cancel` was set first.
  qint64 Take(qint64 bytes, const std::atomic<bool>* cancel);
  void Give(qint64 bytes);
  qint64 Total() const { return m_nTotal; }

 private:
  const qint64 m_nTotal;
  qint64 m_nHeld = 0;
  std::mutex m_mutex;
  std::condition_variable m_freed;
};

// One worker's share of a budget, given back when it goes.
class CSpaceShare {
 public:
  CSpaceShare(CSpaceBudget& budget, qint64 bytes, const std::atomic<bool>* cancel)
      : m_budget(budget), m_nBytes(budget.Take(bytes, cancel)) {}
  ~CSpaceShare() {
    if (m_nBytes > 0) m_budget.Give(m_nBytes);
  }
  CSpaceShare(const CSpaceShare&) = delete;
  CSpaceShare& operator=(const CSpaceShare&) = delete;
  qint64 Bytes() const { return m_nBytes; }

 private:
  CSpaceBudget& m_budget;
  const qint64 m_nBytes;
};
