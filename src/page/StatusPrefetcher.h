#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

// Reads the status of every entry of a file list on worker threads, ahead of
// the page builder, so the builder's own thread spends its time on the page
// and not waiting for the file system. Entries are handed out in blocks in
// list order; Get waits only when the builder has caught up.
class CStatusPrefetcher {
 public:
  CStatusPrefetcher(IStatusReaderFactory& readers, const std::vector<QByteArray>& fileList);
  ~CStatusPrefetcher();
  CStatusPrefetcher(const CStatusPrefetcher&) = delete;
  CStatusPrefetcher& operator=(const CStatusPrefetcher&) = delete;

  // Rethrows, on the caller's thread, what a worker could not read an entry
  // for, such as memory running out.
  bool Get(size_t index, SFileStatus* status);

 private:
  static constexpr size_t kBlockSize = 256;

  void RunWorker();
  void Work();

  IStatusReaderFactory& m_readers;
  const std::vector<QByteArray>& m_fileList;
  std::vector<SFileStatus> m_statuses;
  // One byte per entry, not vector<bool>: workers write neighbouring entries
  // at once, and the bits of vector<bool> share a word, so that would race.
  std::vector<char> m_bRead;
  std::unique_ptr<std::atomic<bool>[]> m_blockDone;
  size_t m_blockCount;
  std::atomic<size_t> m_nextBlock{0};
  std::atomic<bool> m_bStop{false};
  std::mutex m_mutex;
  std::condition_variable m_blockFinished;
  std::exception_ptr m_failure;  // a worker's, under m_mutex
  std::vector<std::thread> m_workers;
  std::unique_ptr<IStatusReader> m_reader;  // the builder's own, without workers
};
