/*
 * Stands between a writer and another INewFileFolder. A file goes through Create and then either
 * Publish or Discard; m_nOpen rises in the first and falls in the other two, and falls even when
 * Publish fails, so a failed Publish ends the file and no Discard may follow. The mutex guards the
 * records but is not held during calls into the other folder. A file on the full disk is known by
 * its m_temporary, and Publish and Discard close it here without asking the other folder.
 */
#include "FailingNewFileFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/SystemReason.h"

namespace {
// Marks a file made on the full disk, which the other folder never saw.
const QByteArray kOnFullDisk = "/dev/full";
}  // namespace

void CFailingNewFileFolder::FailCreate(int nth, const QString& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nFailCreate = nth;
  m_createReason = reason;
}

void CFailingNewFileFolder::FailPublish(int nth, const QString& reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nFailPublish = nth;
  m_publishReason = reason;
}

bool CFailingNewFileFolder::Create(const QByteArray& name, SNewFile* file, QString* reason) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before it is compared, so the first call is 1 and 0 never matches.
    if (++m_nCreates == m_nFailCreate) {
      if (reason) *reason = m_createReason;
      return false;
    }
    if (m_bFull) {
      file->m_fd = ::open(kOnFullDisk.constData(), O_RDWR | O_CLOEXEC);
      file->m_temporary = kOnFullDisk;
      if (file->m_fd < 0) return false;
      ++m_nOpen;
      return true;
    }
  }
  if (!m_folder.Create(name, file, reason)) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_nOpen;
  return true;
}

bool CFailingNewFileFolder::Publish(SNewFile* file, const QByteArray& name, QString* reason) {
  // Has to come before the lock, as Measure takes the same mutex and std::mutex cannot be locked
  // twice by one thread, and while the descriptor is still open.
  Measure(file->m_fd);
  bool bFail = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nOpen;
    bFail = ++m_nPublishes == m_nFailPublish;
    if (bFail && reason) *reason = m_publishReason;
    if (file->m_temporary == kOnFullDisk) {
      // Putting the data on the disk is where a full disk tells at last.
      ::close(file->m_fd);
      file->m_fd = -1;
      if (reason) *reason = SystemReason(ENOSPC);
      return false;
    }
  }
  if (bFail) {
    // Goes straight to the other folder, because this class's own Discard would lower m_nOpen a
    // second time.
    m_folder.Discard(file);
    return false;
  }
  if (!m_folder.Publish(file, name, reason)) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_published.push_back(name);
  return true;
}

void CFailingNewFileFolder::Discard(SNewFile* file) {
  Measure(file->m_fd);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_nOpen;
    if (file->m_temporary == kOnFullDisk) {
      ::close(file->m_fd);
      file->m_fd = -1;
      return;
    }
  }
  m_folder.Discard(file);
}

void CFailingNewFileFolder::Measure(int fd) {
  struct stat status;
  // /dev/full is a character device, so files on the full disk never count here.
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nLargest = std::max<qint64>(m_nLargest, status.st_size);
}

std::vector<QByteArray> CFailingNewFileFolder::Published() const {
  // The caller gets a copy made under the lock, so it can be read while writers go on.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_published;
}

qint64 CFailingNewFileFolder::LargestFile() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nLargest;
}

int CFailingNewFileFolder::Creates() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nCreates;
}

int CFailingNewFileFolder::Open() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nOpen;
}
