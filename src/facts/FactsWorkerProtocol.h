#pragma once

#include <cstdint>
#include <type_traits>

#include "page/MediaFacts.h"

// What passes between the program and a facts worker, one message each way
// per file. The request brings the source's descriptor with it.
struct SFactsRequest {
  int32_t m_nKind = 0;  // an EFileKind: a picture, a sound or a video
};

// The program and its workers are built together, so the facts go across
// as they lie in memory.
struct SFactsReply {
  int32_t m_nRead = 0;  // 1 when the file was parsed, 0 when it could not be
  SMediaFacts m_facts;
  // The title, the artist and the album, each its length then its bytes.
  struct STag {
    uint8_t m_nLength = 0;
    char m_text[SMediaTags::kMostBytes] = {};
  };
  STag m_tags[3];
};
static_assert(std::is_trivially_copyable_v<SFactsReply>, "a reply is sent as its bytes");
