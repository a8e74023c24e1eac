#pragma once

#include <cstdint>

// What passes between the program and a thumbnail worker, one message each
// way per picture, over a socket pair of datagrams that keep their bounds.
// The request carries the source and destination descriptors with it.

// The worker's end of the pair, under this number in the worker.
constexpr int kThumbnailWorkerSocket = 3;

struct SThumbnailRequest {
  int32_t m_nBox = 0;
};

struct SThumbnailReply {
  int32_t m_nResult = 0;  // an EThumbnail
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  char m_reason[500] = {};  // UTF-8, for a failed write
};
