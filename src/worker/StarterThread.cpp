/*
 * Callers queue pointers to their work and block until the one thread, begun by the first Call,
 * has run it.
 */
#include "worker/StarterThread.h"

#include <system_error>

CStarterThread::~CStarterThread() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bEnding = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CStarterThread::Call(const std::function<void()>& work) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread(&CStarterThread::Serve, this);
    } catch (const std::system_error&) {
      lock.unlock();
      work();
      return;
    }
  }
  m_queue.push_back(&work);
  // The queue runs in order, so the third caller may go once m_nDone reaches 3.
  const size_t mine = ++m_nQueued;
  m_changed.notify_all();
  m_changed.wait(lock, [&] { return m_nDone >= mine; });
}

void CStarterThread::Serve() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_bEnding || !m_queue.empty(); });
    // Ending counts only once the queue is empty, so work already queued still runs.
    if (m_queue.empty()) return;
    const std::function<void()>* work = m_queue.front();
    m_queue.pop_front();
    lock.unlock();
    (*work)();
    lock.lock();
    ++m_nDone;
    m_changed.notify_all();
  }
}
