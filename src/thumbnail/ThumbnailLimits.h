#pragma once

#include <QtGlobal>

// Pictures larger than this are refused from their declared size, before
// anything is decoded: no page shows one well, and decoding one costs
// hundreds of megabytes even at an eighth of its size.
constexpr qint64 kLargestPicturePixels = 100'000'000;
// A progressive JPEG's decoder keeps every coefficient of the picture until
// the last scan; above this the file is refused from its frame header.
constexpr qint64 kLargestCoefficientBytes = qint64(256) << 20;

// Bounds for each process that decodes pictures.
struct SThumbnailLimits {
  // Address space, the decoders' own buffers included, which Qt's own
  // allocation limit does not see.
  qint64 m_nMemoryBytes = qint64(512) << 20;
  // Processor time for one picture, counted by the kernel in whole seconds.
  int m_nCpuSeconds = 5;
  // For one picture, however it is spent: a source on a file system that
  // stops answering uses no processor time.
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
