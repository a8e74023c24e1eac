#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "page/FileList.h"
#include "platform/StatusReaderFactory.h"

// Reads the status of every entry of a file list on worker threads, ahead of
// the page builder, so the builder's own thread spends its time on the page
// and not waiting for the file system. Entries are handed out in blocks in
// list order; Get waits only when the builder has caught up. The builder asks
// in list order, so only a window of blocks ahead of it is kept: a worker
// that is that far ahead waits for the builder to finish a block.
class CStatusPrefetcher {
 public:
  CStatusPrefetcher(IStatusReaderFactory& readers, const CFileList& fileList);
  ~CStatusPrefetcher();
  CStatusPrefetcher(const CStatusPrefetcher&) = delete;
  CStatusPrefetcher& operator=(const CStatusPrefetcher&) = delete;

  // Rethrows, on the caller's thread, what a worker could not read an entry
  // for, such as memory running out.
  bool Get(size_t index, SFileStatus* status);

 private:
  static constexpr size_t kBlockSize = 256;
  // 16 384 entries ahead: far more than the workers gain on a warm cache,
  // and a small fraction of the memory of a status for every entry.
  static constexpr size_t kWindowBlocks = 64;
  static constexpr size_t kMostWorkers = 16;

  void RunWorker();
  void Work();
  bool ReadHere(size_t index, SFileStatus* status);

  IStatusReaderFactory& m_readers;
  const CFileList& m_fileList;
  // Block b lives in slot b % kWindowBlocks, kBlockSize entries a slot.
  std::vector<SFileStatus> m_statuses;
  // One byte per entry, not vector<bool>: workers write neighbouring entries
  // at once, and the bits of vector<bool> share a word, so that would race.
  std::vector<char> m_bRead;
  // The block a slot holds, plus one, once it has been read; 0 before.
  std::unique_ptr<std::atomic<size_t>[]> m_slotBlock;
  size_t m_blockCount;
  std::atomic<size_t> m_nextBlock{0};
  // Blocks below this one the builder is done with; their slots are free.
  std::atomic<size_t> m_doneBlocks{0};
  std::atomic<bool> m_bStop{false};
  std::mutex m_mutex;
  std::condition_variable m_blockFinished;
  std::condition_variable m_slotFreed;
  std::exception_ptr m_failure;  // a worker's, under m_mutex
  std::vector<std::thread> m_workers;
  std::unique_ptr<IStatusReader> m_reader;  // the builder's own, without workers
};
