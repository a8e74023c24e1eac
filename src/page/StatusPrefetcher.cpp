#include "page/StatusPrefetcher.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/MachineShare.h"

CStatusPrefetcher::CStatusPrefetcher(IStatusReaderFactory& readers, const CFileList& fileList)
    : m_readers(readers), m_fileList(fileList), m_blockCount((fileList.size() + kBlockSize - 1) / kBlockSize) {
  // A short list is read on the builder's thread: starting threads would
  // cost more than they save. Only readers that say they are safe on
  // several threads get workers.
  if (m_blockCount < 4 || !m_readers.IsThreadSafe()) return;
  // The builder's thread is one of the threads the machine has room for;
  // with no core free besides it, it reads every status itself.
  m_mostWorkers = CMachineShare::ThreadsNow(kMostWorkers + 1) - 1;
  if (m_mostWorkers == 0) return;
  // Four workers keep ahead of the builder: with eight or sixteen, a build
  // of 300 000 files on a warm cache was no faster (7 to 14 % slower on 15
  // cores), since the builder's own thread writing the page is then the
  // limit, and each thread more costs its start and stack.
  const size_t workers = std::min<size_t>({m_mostWorkers, 4, m_blockCount});
  const size_t window = std::min(m_blockCount, kWindowBlocks);
  m_statuses.resize(window * kBlockSize);
  m_bRead.resize(window * kBlockSize, 0);
  m_slotBlock = std::make_unique<std::atomic<size_t>[]>(window);
  for (size_t slot = 0; slot < window; ++slot) m_slotBlock[slot].store(0, std::memory_order_relaxed);
  // Where no thread can be started, the workers already running share the
  // list, and with none the builder reads every status itself.
  try {
    for (size_t w = 0; w < workers; ++w) m_workers.emplace_back(&CStatusPrefetcher::RunWorker, this);
  } catch (const std::system_error&) {
  }
}

CStatusPrefetcher::~CStatusPrefetcher() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop.store(true);
  }
  m_slotFreed.notify_all();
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
    if (block >= m_doneBlocks.load() + kWindowBlocks) {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_workersWaiting;
      m_slotFreed.wait(lock, [&] { return m_bStop.load() || block < m_doneBlocks.load() + kWindowBlocks; });
      --m_workersWaiting;
      if (m_bStop.load()) return;
    }
    const size_t slot = block % kWindowBlocks;
    const size_t end = std::min(m_fileList.size(), (block + 1) * kBlockSize);
    for (size_t i = block * kBlockSize, at = slot * kBlockSize; i < end; ++i, ++at) {
      m_bRead[at] = reader->GetStatus(m_fileList.Shared(i), &m_statuses[at]) ? 1 : 0;
    }
    // Sequentially consistent with the builder's flag: either it sees the
    // block done, or this sees it waiting and wakes it, once it is inside
    // its wait and has let the mutex go.
    m_slotBlock[slot].store(block + 1);
    if (m_bBuilderWaits.load()) {
      { const std::lock_guard<std::mutex> lock(m_mutex); }
      m_blockFinished.notify_all();
    }
  }
}

bool CStatusPrefetcher::Get(size_t index, SFileStatus* status) {
  if (m_workers.empty()) return ReadHere(index, status);
  const size_t block = index / kBlockSize;
  const size_t done = m_doneBlocks.load(std::memory_order_relaxed);
  // A block whose slot has been handed on, asked for again, is read here.
  if (block < done) return ReadHere(index, status);
  if (block > done) {
    m_doneBlocks.store(block);
    if (m_workersWaiting.load() > 0) {
      { const std::lock_guard<std::mutex> lock(m_mutex); }
      m_slotFreed.notify_all();
    }
  }
  const size_t slot = block % kWindowBlocks;
  if (m_slotBlock[slot].load(std::memory_order_acquire) != block + 1) {
    const auto start = std::chrono::steady_clock::now();
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_bBuilderWaits.store(true);
      m_blockFinished.wait(lock, [&] { return m_slotBlock[slot].load() == block + 1 || m_failure; });
      m_bBuilderWaits.store(false);
      // The block may be the failed worker's, never to be finished.
      if (m_slotBlock[slot].load() != block + 1) std::rethrow_exception(m_failure);
    }
    // A wait this long means the statuses come from the disk, where more
    // reads at once are answered sooner: a cold cache gets another worker,
    // as long as there are cores free for it.
    if (m_workers.size() < m_mostWorkers && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1)) {
      try {
        m_workers.emplace_back(&CStatusPrefetcher::RunWorker, this);
      } catch (const std::system_error&) {
      }
    }
  }
  const size_t at = slot * kBlockSize + index % kBlockSize;
  *status = m_statuses[at];
  return m_bRead[at] != 0;
}

bool CStatusPrefetcher::ReadHere(size_t index, SFileStatus* status) {
  if (!m_reader) m_reader = m_readers.OpenStatusReader();
  return m_reader->GetStatus(m_fileList.Shared(index), status);
}
