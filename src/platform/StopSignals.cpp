#include "platform/StopSignals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/ReplacementFile.h"
#include "platform/UnfinishedFiles.h"

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A handler touches nothing but async-signal-safe calls and these bytes,
// copied once at installation.
char g_interruptLine[512];
size_t g_interruptLength = 0;
std::atomic<bool> g_bStopping{false};
std::atomic<bool> g_bHeld{false};
std::atomic<int> g_nPending{0};
std::atomic<bool> g_bDone{false};
std::atomic<int> g_divertFd{-1};

extern "C" void OnStopSignal(int signal) {
  const int divert = g_divertFd.load();
  if (divert >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t ignored = write(divert, &byte, 1);
    return;
  }
  if (g_bHeld.load()) {
    g_nPending.store(signal);
    // Release may have looked for it in between; then it is this one's.
    if (g_bHeld.load()) return;
    signal = g_nPending.exchange(0);
    if (signal == 0) return;
  }
  // A second signal on another thread leaves the ending to the first.
  if (g_bStopping.exchange(true)) return;
  CUnfinishedFiles::StopMaking();
  CReplacementFile::RemoveUnfinished();
  CUnfinishedFiles::RemoveAll();
  if (g_bDone.load()) _exit(0);
  if (signal == SIGINT && g_interruptLength > 0) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, g_interruptLine, g_interruptLength);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal);
  pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
  raise(signal);
}

}  // namespace

void CStopSignals::Install(const QByteArray& interruptLine) {
  g_interruptLength = std::min<size_t>(static_cast<size_t>(interruptLine.size()), sizeof g_interruptLine);
  memcpy(g_interruptLine, interruptLine.constData(), g_interruptLength);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // One handler at a time on a thread: the others wait until it has ended
  // the program.
  sigemptyset(&action.sa_mask);
  for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void CStopSignals::SetDone(bool bDone) { g_bDone.store(bDone); }
void CStopSignals::DivertTo(int fd) { g_divertFd.store(fd); }

void CStopSignals::Hold() { g_bHeld.store(true); }

void CStopSignals::Release() {
  g_bHeld.store(false);
  const int signal = g_nPending.exchange(0);
  if (signal != 0) OnStopSignal(signal);
}
