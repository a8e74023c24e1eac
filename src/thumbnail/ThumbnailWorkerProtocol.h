#pragma once

#include <cstdint>

// What passes between the program and a thumbnail worker, one message each
// way per picture, over a socket pair of datagrams that keep their bounds.
// The request carries the source and destination descriptors with it, and
// a third for a view copy where one is wanted.

struct SThumbnailRequest {
  int32_t m_nBox = 0;
};

// The descriptors a request brings: the source, the thumbnail and maybe a
// view copy.
constexpr int kFewestRequestFds = 2;
constexpr int kMostRequestFds = 3;

struct SThumbnailReply {
  int32_t m_nResult = 0;  // an EThumbnail
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nViewWidth = 0;
  int32_t m_nViewHeight = 0;
  char m_reason[500] = {};  // UTF-8, for a failed write
};
