#include <algorithm>
#include <cstring>

#include "FuzzCheck.h"
#include "facts/ContainerFacts.h"

namespace {

// The same bytes, handed out a few at a time: a reader must not depend on
// how much one read returns short of the end.
class CTrickleSource : public CByteSource {
 public:
  CTrickleSource(const uint8_t* data, size_t size) : m_memory(data, size) {}
  int64_t Size() const override { return m_memory.Size(); }
  int64_t ReadAt(int64_t at, void* into, int64_t count) const override {
    int64_t done = 0;
    while (done < count) {
      const int64_t got = m_memory.ReadAt(at + done, static_cast<char*>(into) + done, std::min<int64_t>(7, count - done));
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

 private:
  CMemorySource m_memory;
};

bool Same(const SContainerFacts& a, const SContainerFacts& b) {
  return a.m_nDurationMs == b.m_nDurationMs && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight;
}

}  // namespace

// Whatever the bytes, every reader ends, and says only a length under a
// thousand days and a frame of 1 to 1,000,000 pixels a side, or nothing.
// The first byte picks the reader, so each sees every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using EContainer = CContainerFacts::EContainer;
  const EContainer containers[] = {EContainer::Mp4, EContainer::Matroska, EContainer::Ogg,    EContainer::Avi,
                                   EContainer::Flv, EContainer::Adts,     EContainer::MpegTs, EContainer::MpegPs};
  const EContainer container = containers[data[0] % 8];
  ++data;
  --size;
  const CMemorySource memory(data, size);
  SContainerFacts facts;
  const bool bRead = CContainerFacts::Read(memory, container, &facts);
  FUZZ_CHECK(facts.m_nDurationMs >= -1 && facts.m_nDurationMs < int64_t(1000) * 24 * 3600 * 1000);
  FUZZ_CHECK((facts.m_nWidth == 0 && facts.m_nHeight == 0) ||
             (facts.m_nWidth > 0 && facts.m_nHeight > 0 && facts.m_nWidth <= 1000000 && facts.m_nHeight <= 1000000));
  if (!bRead) FUZZ_CHECK(facts.m_nDurationMs == -1 && facts.m_nWidth == 0);
  SContainerFacts trickled;
  FUZZ_CHECK(CContainerFacts::Read(CTrickleSource(data, size), container, &trickled) == bRead);
  FUZZ_CHECK(Same(facts, trickled));
  // What names a container is what its reader takes.
  if (CContainerFacts::ContainerOf(data, size) == EContainer::Unknown && container == EContainer::Avi) FUZZ_CHECK(!bRead);
  return 0;
}
