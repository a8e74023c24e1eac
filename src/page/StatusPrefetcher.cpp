#include "page/StatusPrefetcher.h"

#include <algorithm>
#include <system_error>

CStatusPrefetcher::CStatusPrefetcher(IStatusReaderFactory& readers, const std::vector<QByteArray>& fileList)
    : m_readers(readers),
      m_fileList(fileList),
      m_statuses(fileList.size()),
      m_bRead(fileList.size(), 0),
      m_blockCount((fileList.size() + kBlockSize - 1) / kBlockSize) {
  m_blockDone = std::make_unique<std::atomic<bool>[]>(m_blockCount);
  for (size_t b = 0; b < m_blockCount; ++b) m_blockDone[b].store(false, std::memory_order_relaxed);
  // A short list is read on the builder's thread: starting threads would
  // cost more than they save. Only readers that say they are safe on
  // several threads get workers.
  if (m_blockCount < 4 || !m_readers.IsThreadSafe()) return;
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  // One core is left to the builder. Four workers keep ahead of it: with
  // eight or sixteen, a build of 300 000 files on a warm cache was no faster
  // (7 to 14 % slower on 15 cores), since the builder's own thread writing the
  // page is then the limit, and each thread more costs its start and stack.
  const size_t workers = std::min<size_t>({cores - 1, 4, m_blockCount});
  // Where no thread can be started, the workers already running share the
  // list, and with none the builder reads every status itself.
  try {
    for (size_t w = 0; w < workers; ++w) m_workers.emplace_back(&CStatusPrefetcher::RunWorker, this);
  } catch (const std::system_error&) {
  }
}

CStatusPrefetcher::~CStatusPrefetcher() {
  m_bStop.store(true);
  for (std::thread& worker : m_workers) worker.join();
}

void CStatusPrefetcher::RunWorker() {
  // An exception that leaves a thread ends the program; the builder's thread
  // takes it up instead, where the job can say what happened.
  try {
    Work();
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_failure) m_failure = std::current_exception();
    }
    m_blockFinished.notify_all();
  }
}

void CStatusPrefetcher::Work() {
  const std::unique_ptr<IStatusReader> reader = m_readers.OpenStatusReader();
  while (!m_bStop.load(std::memory_order_relaxed)) {
    const size_t block = m_nextBlock.fetch_add(1);
    if (block >= m_blockCount) return;
    const size_t end = std::min(m_fileList.size(), (block + 1) * kBlockSize);
    for (size_t i = block * kBlockSize; i < end; ++i) {
      m_bRead[i] = reader->GetStatus(m_fileList[i], &m_statuses[i]) ? 1 : 0;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_blockDone[block].store(true, std::memory_order_release);
    }
    m_blockFinished.notify_all();
  }
}

bool CStatusPrefetcher::Get(size_t index, SFileStatus* status) {
  if (m_workers.empty()) {
    if (!m_reader) m_reader = m_readers.OpenStatusReader();
    return m_reader->GetStatus(m_fileList[index], status);
  }
  const size_t block = index / kBlockSize;
  if (!m_blockDone[block].load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_blockFinished.wait(lock, [&] { return m_blockDone[block].load(std::memory_order_acquire) || m_failure; });
    // The block may be the failed worker's, never to be finished.
    if (!m_blockDone[block].load(std::memory_order_acquire)) std::rethrow_exception(m_failure);
  }
  *status = m_statuses[index];
  return m_bRead[index] != 0;
}
