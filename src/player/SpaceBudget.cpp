#include "player/SpaceBudget.h"

#include <algorithm>
#include <chrono>

qint64 CSpaceBudget::Take(qint64 bytes, const std::atomic<bool>* cancel) {
  const qint64 wanted = std::clamp<qint64>(bytes, 1, m_nTotal);
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_nHeld + wanted > m_nTotal) {
    if (cancel && cancel->load()) return 0;
    // A cancel sets a flag and signals nothing, so it is looked at often.
    m_freed.wait_for(lock, std::chrono::milliseconds(50));
  }
  if (cancel && cancel->load()) return 0;
  m_nHeld += wanted;
  return wanted;
}

void CSpaceBudget::Give(qint64 bytes) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nHeld -= bytes;
  }
  m_freed.notify_all();
}
