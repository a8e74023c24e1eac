#include "selection/FolderReadAhead.h"

#include <climits>
#include <system_error>

CFolderReadAhead::CFolderReadAhead(IFileSystem& fileSystem, Sorter sort, const QByteArray& markerName, int workers)
    : m_fileSystem(fileSystem), m_sort(sort), m_markerName(markerName) {
  for (int i = 0; i < workers; ++i) {
    // Fewer workers only read less ahead; none leaves the scan to itself.
    try {
      m_workers.emplace_back([this] { RunWorker(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

CFolderReadAhead::~CFolderReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop = true;
  }
  m_work.notify_all();
  for (std::thread& worker : m_workers) worker.join();
}

void CFolderReadAhead::ReadHere(IFolder& folder, SFolderRead* read) const {
  read->m_bOpened = true;
  read->m_id = folder.Id();
  read->m_bComplete = folder.ReadEntries(&read->m_entries, &read->m_reason);
  m_sort(&read->m_entries);
  for (const SFolderEntry& entry : read->m_entries) {
    if (entry.m_name == m_markerName) read->m_bPageFiles = true;
  }
}

void CFolderReadAhead::Expect(const Key& key, const QByteArray& path, const std::vector<SFolderEntry>& entries) {
  if (m_workers.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ExpectLocked(key, path, entries);
  }
  m_work.notify_all();
}

void CFolderReadAhead::ExpectLocked(const Key& key, const QByteArray& path, const std::vector<SFolderEntry>& entries) {
  Key child = key;
  child.push_back(0);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].m_bFolder) continue;
    // A path too long for one call is left to the scan, which opens it
    // from the folder above; a worker would have to walk it all again.
    const qsizetype length = path.size() + 1 + entries[i].m_name.size();
    if (length >= PATH_MAX) continue;
    child.back() = static_cast<quint32>(i);
    const auto made = m_nodes.try_emplace(child);
    // Read ahead already, by a worker that got there first.
    if (!made.second) continue;
    SNode& node = made.first->second;
    node.m_path.reserve(length);
    node.m_path.append(path).append('/').append(entries[i].m_name);
    m_waiting.insert(child);
  }
}

void CFolderReadAhead::ForgetBefore(const Key& key) {
  for (auto node = m_nodes.begin(); node != m_nodes.end() && node->first < key;) {
    // A worker reading it finds it gone when it is done, and counts it then.
    if (node->second.m_state == EState::Read) --m_inFlight;
    m_waiting.erase(node->first);
    node = m_nodes.erase(node);
  }
}

bool CFolderReadAhead::Take(const Key& key, SFolderRead* read) {
  if (m_workers.empty()) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  ForgetBefore(key);
  auto node = m_nodes.find(key);
  if (node == m_nodes.end()) return false;
  if (node->second.m_state == EState::Waiting) {
    m_waiting.erase(key);
    m_nodes.erase(node);
    return false;
  }
  m_bTaking = true;
  m_read.wait(lock, [&] {
    node = m_nodes.find(key);
    return node == m_nodes.end() || node->second.m_state == EState::Read;
  });
  m_bTaking = false;
  if (node == m_nodes.end()) return false;
  *read = std::move(node->second.m_read);
  m_nodes.erase(node);
  --m_inFlight;
  const bool bMore = !m_waiting.empty();
  lock.unlock();
  if (bMore) m_work.notify_one();
  return true;
}

void CFolderReadAhead::RunWorker() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_bStop || (!m_waiting.empty() && m_inFlight < kWindow); });
    if (m_bStop) return;
    const Key key = *m_waiting.begin();
    m_waiting.erase(m_waiting.begin());
    SNode& node = m_nodes[key];
    node.m_state = EState::Reading;
    const QByteArray path = node.m_path;
    ++m_inFlight;
    lock.unlock();

    SFolderRead read;
    bool bRead = false;
    // Whatever goes wrong here, memory running out included, the scan reads
    // the folder itself and meets the trouble on its own thread.
    try {
      QString reason;
      if (std::unique_ptr<IFolder> folder = m_fileSystem.OpenFolder(path, &reason)) {
        ReadHere(*folder, &read);
        bRead = true;
      }
    } catch (...) {
    }

    lock.lock();
    auto found = m_nodes.find(key);
    // Only the scan waits for a folder, and only when it told so.
    if (found == m_nodes.end() || !bRead) {
      if (found != m_nodes.end()) m_nodes.erase(found);
      --m_inFlight;
      if (m_bTaking) m_read.notify_one();
      continue;
    }
    const size_t waiting = m_waiting.size();
    try {
      ExpectLocked(key, path, read.m_entries);
    } catch (...) {
    }
    found = m_nodes.find(key);
    found->second.m_read = std::move(read);
    found->second.m_state = EState::Read;
    if (m_bTaking) m_read.notify_one();
    // This worker takes one of the new folders itself; the others are for
    // workers asleep.
    for (size_t added = m_waiting.size() - waiting; added > 1; --added) m_work.notify_one();
  }
}
