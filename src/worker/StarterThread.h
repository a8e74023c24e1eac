#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A thread that lives as long as this object and runs what it is handed.
// A child process asks the kernel to end it when the thread that started it
// ends, so workers that outlive the threads asking for them are started
// here.
class CStarterThread {
 public:
  CStarterThread() = default;
  ~CStarterThread();
  CStarterThread(const CStarterThread&) = delete;
  CStarterThread& operator=(const CStarterThread&) = delete;

  // Runs `work` on the thread and returns once it has run. Where no thread
  // can be started, it runs on the caller's.
  void Call(const std::function<void()>& work);

 private:
  void Serve();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<const std::function<void()>*> m_queue;
  size_t m_nDone = 0;
  size_t m_nQueued = 0;
  bool m_bEnding = false;
  std::thread m_thread;
};
