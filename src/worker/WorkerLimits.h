#pragma once

#include <QtGlobal>

// Bounds for each worker process that parses what users drop.
struct SWorkerLimits {
  // Address space, the parsers' own buffers included, which Qt's own
  // allocation limit does not see.
  qint64 m_nMemoryBytes = qint64(512) << 20;
  // Processor time for one file, counted by the kernel in whole seconds.
  int m_nCpuSeconds = 5;
  // For one file, however it is spent: a source on a file system that stops
  // answering uses no processor time.
  int m_nWallMilliseconds = 60000;
};

// The address sanitizer reserves terabytes of address space for its shadow
// memory, so a build with it cannot bound the workers' address space; the
// declared sizes are still checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceBounded = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceBounded = false;
#else
constexpr bool kAddressSpaceBounded = true;
#endif
#else
constexpr bool kAddressSpaceBounded = true;
#endif
