#include "platform/BackgroundOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/ProgressWindow.h"

namespace {

// An open that ends within this is waited for without a poll, so a job that
// scripts its cancels by the poll sees the same polls as ever.
constexpr std::chrono::milliseconds kQuietWait(200);
constexpr std::chrono::milliseconds kPollWait(20);
constexpr std::chrono::seconds kUnblockWait(5);

struct SOpening {
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_bDone = false;
  bool m_bAbandoned = false;
  std::unique_ptr<IOutputFile> m_file;
  QString m_reason;
  // Running out of memory is the caller's to handle, on its own thread.
  std::exception_ptr m_failure;
};

// A pipe's writer waits for a reader: the reader that comes is this one,
// which reads nothing. Done on a thread of its own, as the path itself may
// hang.
void UnblockPipe(const QByteArray& path, const std::shared_ptr<SOpening>& opening) {
  std::thread([path, opening] {
    struct stat status;
    if (stat(path.constData(), &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    {
      std::unique_lock<std::mutex> lock(opening->m_mutex);
      opening->m_done.wait_for(lock, kUnblockWait, [&] { return opening->m_bDone; });
    }
    close(fd);
  }).detach();
}

}  // namespace

std::unique_ptr<IOutputFile> CBackgroundOpener::Open(IFileSystem& fileSystem, const QByteArray& path,
                                                     IProgressWindow& progress, QString* reason, bool* bCancelled) {
  *bCancelled = false;
  auto opening = std::make_shared<SOpening>();
  // A thread left behind by a cancel holds `fileSystem`, which is the
  // system's and lives as long as the program.
  std::thread worker([&fileSystem, path, opening] {
    QString why;
    std::unique_ptr<IOutputFile> file;
    std::exception_ptr failure;
    try {
      file = fileSystem.OpenForReplace(path, &why);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(opening->m_mutex);
    // An abandoned file goes uncommitted: nothing is written.
    if (!opening->m_bAbandoned) {
      opening->m_file = std::move(file);
      opening->m_reason = why;
      opening->m_failure = failure;
    }
    opening->m_bDone = true;
    opening->m_done.notify_all();
  });

  std::unique_lock<std::mutex> lock(opening->m_mutex);
  std::chrono::milliseconds wait = kQuietWait;
  while (!opening->m_done.wait_for(lock, wait, [&] { return opening->m_bDone; })) {
    wait = kPollWait;
    lock.unlock();
    const bool bCancel = progress.PollCancel();
    lock.lock();
    if (!bCancel) continue;
    opening->m_bAbandoned = true;
    opening->m_file.reset();
    *bCancelled = true;
    if (opening->m_bDone) break;
    lock.unlock();
    UnblockPipe(path, opening);
    worker.detach();
    return nullptr;
  }
  std::unique_ptr<IOutputFile> file = std::move(opening->m_file);
  if (reason) *reason = opening->m_reason;
  const std::exception_ptr failure = opening->m_failure;
  lock.unlock();
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return file;
}
