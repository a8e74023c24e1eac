#pragma once

#include <cstdint>

#include "page/MediaFacts.h"

// What passes between the program and a facts worker, one message each way
// per file. The request brings the source's descriptor with it.
struct SFactsRequest {
  int32_t m_nKind = 0;  // an EFileKind: a picture, a sound or a video
};

struct SFactsReply {
  int32_t m_nRead = 0;  // 1 when the file was parsed, 0 when it could not be
  int32_t m_nTakenYear = 0;
  int32_t m_nTakenMonth = 0;
  int32_t m_nTakenDay = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int64_t m_nDurationMs = -1;
};

inline SFactsReply ReplyOf(bool bRead, const SMediaFacts& facts) {
  SFactsReply reply;
  reply.m_nRead = bRead ? 1 : 0;
  reply.m_nTakenYear = facts.m_nTakenYear;
  reply.m_nTakenMonth = facts.m_nTakenMonth;
  reply.m_nTakenDay = facts.m_nTakenDay;
  reply.m_nWidth = facts.m_nWidth;
  reply.m_nHeight = facts.m_nHeight;
  reply.m_nDurationMs = facts.m_nDurationMs;
  return reply;
}

inline SMediaFacts FactsOf(const SFactsReply& reply) {
  SMediaFacts facts;
  facts.m_nTakenYear = reply.m_nTakenYear;
  facts.m_nTakenMonth = reply.m_nTakenMonth;
  facts.m_nTakenDay = reply.m_nTakenDay;
  facts.m_nWidth = reply.m_nWidth;
  facts.m_nHeight = reply.m_nHeight;
  facts.m_nDurationMs = reply.m_nDurationMs;
  return facts;
}
