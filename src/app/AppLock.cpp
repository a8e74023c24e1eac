/*
 * Signals when the lock count falls to zero; surplus unlocks emit nothing.
 */
#include "app/AppLock.h"

void CAppLock::Unlock() {
  if (m_nLocks == 0) return;
  if (--m_nLocks == 0) emit AllUnlocked();
}
