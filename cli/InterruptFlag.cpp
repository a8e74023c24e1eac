#include "InterruptFlag.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_bInterrupted = 0;

extern "C" void OnInterrupt(int) { g_bInterrupted = 1; }

}  // namespace

void CInterruptFlag::Install() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESTART keeps an interrupt from failing a write of the page.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool CInterruptFlag::Take() {
  if (g_bInterrupted == 0) {
    return false;
  }
  g_bInterrupted = 0;
  return true;
}
