#include "platform/UnfinishedFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// One for each file in hand: a few per worker thread, and one for each
// page of a set, which are all written before the first is named.
constexpr int kSlots = 16384;
constexpr size_t kNameBytes = 256;

enum ESlot { eFree, eFilling, eLive };

// A slot is filled while it is eFilling and read by the handler only once it
// is eLive; its owner alone frees it. Nothing in it starts other than zero,
// so the table takes no room in the programs' files.
struct SSlot {
  std::atomic<int> m_state{eFree};
  int m_folderFd = 0;
  char m_name[kNameBytes] = {};
};
SSlot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");

struct SMadeFolder {
  std::atomic<int> m_state{eFree};
  int m_parentFd = -1;
  int m_folderFd = -1;
  char m_name[kNameBytes] = {};
  char m_marker[kNameBytes] = {};
};
SMadeFolder g_made;

// Names being made now, on every thread and on this one; the first stop
// waits for those of the other threads. Both are read and written in one
// total order with the stop, so a maker either sees the stop or is waited
// for.
std::atomic<bool> g_bStopping{false};
std::atomic<int> g_nMaking{0};
thread_local int t_nMaking = 0;
// A maker that does not return (a file system that hangs) holds the stop
// no longer than this.
constexpr int kMakingWaitSteps = 2000;
constexpr long kMakingWaitStepNs = 1000000;

bool CopyName(char* target, const QByteArray& name) {
  if (static_cast<size_t>(name.size()) >= kNameBytes || name.contains('\0')) return false;
  memcpy(target, name.constData(), static_cast<size_t>(name.size()));
  target[name.size()] = '\0';
  return true;
}

}  // namespace

bool CUnfinishedFiles::Add(int folderFd, const QByteArray& name) {
  for (SSlot& slot : g_slots) {
    int expected = eFree;
    if (!slot.m_state.compare_exchange_strong(expected, eFilling)) continue;
    slot.m_folderFd = folderFd;
    if (!CopyName(slot.m_name, name)) {
      slot.m_state.store(eFree);
      return false;
    }
    slot.m_state.store(eLive, std::memory_order_release);
    return true;
  }
  return false;
}

void CUnfinishedFiles::Remove(int folderFd, const QByteArray& name) {
  for (SSlot& slot : g_slots) {
    if (slot.m_state.load(std::memory_order_acquire) != eLive || slot.m_folderFd != folderFd) continue;
    if (strcmp(slot.m_name, name.constData()) != 0) continue;
    slot.m_state.store(eFree, std::memory_order_release);
    return;
  }
}

void CUnfinishedFiles::AddFolder(int parentFd, const QByteArray& name, int folderFd, const QByteArray& marker) {
  int expected = eFree;
  // One job at a time makes a folder; a second is only left behind.
  if (!g_made.m_state.compare_exchange_strong(expected, eFilling)) return;
  g_made.m_parentFd = parentFd;
  g_made.m_folderFd = folderFd;
  if (!CopyName(g_made.m_name, name) || !CopyName(g_made.m_marker, marker)) {
    g_made.m_state.store(eFree);
    return;
  }
  g_made.m_state.store(eLive, std::memory_order_release);
}

void CUnfinishedFiles::RemoveFolder(int folderFd) {
  if (g_made.m_state.load(std::memory_order_acquire) == eLive && g_made.m_folderFd == folderFd)
    g_made.m_state.store(eFree, std::memory_order_release);
}

CMakingName::CMakingName() {
  g_nMaking.fetch_add(1);
  ++t_nMaking;
  m_bOpen = !g_bStopping.load();
  if (!m_bOpen) errno = EINTR;
}

CMakingName::~CMakingName() {
  --t_nMaking;
  g_nMaking.fetch_sub(1);
}

void CUnfinishedFiles::StopMaking() {
  if (g_bStopping.exchange(true)) return;
  // The thread the stop came on is not making anything while it runs here.
  for (int step = 0; step < kMakingWaitSteps && g_nMaking.load() > t_nMaking; ++step) {
    const struct timespec pause = {0, kMakingWaitStepNs};
    nanosleep(&pause, nullptr);
  }
}

bool CUnfinishedFiles::IsStopping() { return g_bStopping.load(); }

void CUnfinishedFiles::RemoveAll() {
  StopMaking();
  for (SSlot& slot : g_slots)
    if (slot.m_state.load(std::memory_order_acquire) == eLive) unlinkat(slot.m_folderFd, slot.m_name, 0);
  if (g_made.m_state.load(std::memory_order_acquire) != eLive) return;
  // A folder is removed only when empty, and the marker is in the way: it
  // goes first, and comes back where the folder holds the page's files.
  if (unlinkat(g_made.m_folderFd, g_made.m_marker, 0) != 0) return;
  if (unlinkat(g_made.m_parentFd, g_made.m_name, AT_REMOVEDIR) == 0) return;
  const int fd = openat(g_made.m_folderFd, g_made.m_marker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}
