#include "facts/ContainerFacts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// As the facts file takes them: a length under a thousand days, sides up to
// a million pixels.
constexpr int64_t kLongestMs = int64_t(1000) * 24 * 3600 * 1000;
constexpr int64_t kLargestSide = 1000000;
// However a hostile file nests or repeats its headers, a reader looks at no
// more than these before it gives up.
constexpr int kMostBoxes = 4096;
constexpr int64_t kMostOggPages = 4000000;
constexpr int64_t kOggResync = 65536;

uint32_t Be16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint64_t Be64(const unsigned char* p) { return (uint64_t(Be32(p)) << 32) | Be32(p + 4); }
uint32_t Le16(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32); }

constexpr uint32_t Tag(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) | (uint32_t(uint8_t(name[2])) << 8) |
         uint8_t(name[3]);
}

// `units` of which `perSecond` make a second, in milliseconds; -1 when that
// is no length a file can have.
int64_t Milliseconds(long double units, long double perSecond) {
  if (!(perSecond > 0) || !(units >= 0)) return -1;
  const long double ms = units * 1000 / perSecond;
  if (!std::isfinite(static_cast<double>(ms)) || ms >= static_cast<long double>(kLongestMs)) return -1;
  return static_cast<int64_t>(std::llround(static_cast<double>(ms)));
}

bool ReadExactly(const CByteSource& file, int64_t at, void* into, int64_t count) {
  return at >= 0 && count >= 0 && file.ReadAt(at, into, count) == count;
}

void SetFrame(int64_t width, int64_t height, SContainerFacts* facts) {
  if (width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide) {
    facts->m_nWidth = static_cast<int>(width);
    facts->m_nHeight = static_cast<int>(height);
  }
}

// ---- MP4 and QuickTime: boxes of a size and a type, nested.

struct SBox {
  uint32_t m_type = 0;
  int64_t m_start = 0;  // the first byte of its header
  int64_t m_body = 0;   // the first byte past its header
  int64_t m_end = 0;    // the first byte past it
};

// The box at `at`, which must end by `end`.
bool BoxAt(const CByteSource& file, int64_t at, int64_t end, SBox* box) {
  unsigned char header[16];
  if (end - at < 8 || !ReadExactly(file, at, header, 8)) return false;
  uint64_t size = Be32(header);
  int64_t headerSize = 8;
  if (size == 1) {
    if (end - at < 16 || !ReadExactly(file, at + 8, header + 8, 8)) return false;
    size = Be64(header + 8);
    headerSize = 16;
  } else if (size == 0) {
    size = static_cast<uint64_t>(end - at);
  }
  if (size < static_cast<uint64_t>(headerSize) || size > static_cast<uint64_t>(end - at)) return false;
  box->m_type = Be32(header + 4);
  box->m_start = at;
  box->m_body = at + headerSize;
  box->m_end = at + static_cast<int64_t>(size);
  return true;
}

// Calls `take` with each box inside [at, end), until it returns false or
// the boxes end; false when the budget of boxes ran out.
template <typename Take>
bool EachBox(const CByteSource& file, int64_t at, int64_t end, int* budget, Take take) {
  SBox box;
  while (BoxAt(file, at, end, &box)) {
    if (--*budget < 0) return false;
    if (!take(box)) break;
    at = box.m_end;
  }
  return true;
}

struct SMp4Track {
  uint32_t m_handler = 0;
  int64_t m_nWidth = 0;
  int64_t m_nHeight = 0;
  int64_t m_nSampleWidth = 0;
  int64_t m_nSampleHeight = 0;
  bool m_bQuarterTurn = false;
};

struct SMp4Movie {
  uint64_t m_timescale = 0;
  uint64_t m_duration = 0;
  bool m_bDuration = false;
  uint64_t m_fragments = 0;
  bool m_bFragments = false;
  bool m_bMovie = false;
};

void ReadTkhd(const CByteSource& file, const SBox& box, SMp4Track* track) {
  unsigned char body[96];
  if (!ReadExactly(file, box.m_body, body, 1)) return;
  const int64_t matrixAt = body[0] == 1 ? 52 : 40;
  const int64_t need = matrixAt + 36 + 8;
  if (box.m_end - box.m_body < need || !ReadExactly(file, box.m_body, body, need)) return;
  const unsigned char* matrix = body + matrixAt;
  const int32_t a = int32_t(Be32(matrix)), b = int32_t(Be32(matrix + 4));
  const int32_t c = int32_t(Be32(matrix + 12)), d = int32_t(Be32(matrix + 16));
  track->m_bQuarterTurn = a == 0 && d == 0 && b != 0 && c != 0;
  // Sixteen bits of whole pixels, sixteen of a fraction.
  track->m_nWidth = Be32(matrix + 36) >> 16;
  track->m_nHeight = Be32(matrix + 40) >> 16;
}

// The first sample entry's coded size, for a track whose header gives none.
void ReadStsd(const CByteSource& file, const SBox& box, SMp4Track* track) {
  unsigned char body[44];
  if (box.m_end - box.m_body < 44 || !ReadExactly(file, box.m_body, body, 44)) return;
  if (Be32(body + 4) == 0) return;
  track->m_nSampleWidth = Be16(body + 8 + 32);
  track->m_nSampleHeight = Be16(body + 8 + 34);
}

bool ReadTrak(const CByteSource& file, const SBox& trak, int* budget, SMp4Track* track) {
  // trak > mdia > minf > stbl > stsd, with hdlr inside mdia.
  return EachBox(file, trak.m_body, trak.m_end, budget, [&](const SBox& box) {
    switch (box.m_type) {
      case Tag("tkhd"):
        ReadTkhd(file, box, track);
        break;
      case Tag("mdia"):
        return EachBox(file, box.m_body, box.m_end, budget, [&](const SBox& inner) {
          if (inner.m_type == Tag("hdlr")) {
            unsigned char body[12];
            if (inner.m_end - inner.m_body >= 12 && ReadExactly(file, inner.m_body, body, 12))
              track->m_handler = Be32(body + 8);
          } else if (inner.m_type == Tag("minf")) {
            return EachBox(file, inner.m_body, inner.m_end, budget, [&](const SBox& minf) {
              if (minf.m_type != Tag("stbl")) return true;
              return EachBox(file, minf.m_body, minf.m_end, budget, [&](const SBox& stbl) {
                if (stbl.m_type == Tag("stsd")) ReadStsd(file, stbl, track);
                return true;
              });
            });
          }
          return true;
        });
    }
    return true;
  });
}

bool ReadMvhd(const CByteSource& file, const SBox& box, SMp4Movie* movie) {
  unsigned char body[32];
  if (!ReadExactly(file, box.m_body, body, 1)) return false;
  const bool bLong = body[0] == 1;
  const int64_t need = bLong ? 32 : 20;
  if (box.m_end - box.m_body < need || !ReadExactly(file, box.m_body, body, need)) return false;
  movie->m_timescale = bLong ? Be32(body + 20) : Be32(body + 12);
  movie->m_duration = bLong ? Be64(body + 24) : Be32(body + 16);
  // Zero, or all ones, where the writer did not know the length.
  const uint64_t unknown = bLong ? ~uint64_t(0) : 0xffffffffu;
  movie->m_bDuration = movie->m_duration != 0 && movie->m_duration != unknown;
  movie->m_bMovie = true;
  return true;
}

void ReadMvex(const CByteSource& file, const SBox& mvex, int* budget, SMp4Movie* movie) {
  EachBox(file, mvex.m_body, mvex.m_end, budget, [&](const SBox& box) {
    if (box.m_type != Tag("mehd")) return true;
    unsigned char body[12];
    if (!ReadExactly(file, box.m_body, body, 1)) return false;
    const bool bLong = body[0] == 1;
    const int64_t need = bLong ? 12 : 8;
    if (box.m_end - box.m_body < need || !ReadExactly(file, box.m_body, body, need)) return false;
    movie->m_fragments = bLong ? Be64(body + 4) : Be32(body + 4);
    movie->m_bFragments = movie->m_fragments != 0;
    return false;
  });
}

// ---- Matroska and WebM: EBML elements, an ID and a size each as a
// variable-length number.

struct SElement {
  uint32_t m_id = 0;
  int64_t m_body = 0;
  int64_t m_end = 0;  // the container's end where the size is unknown
  bool m_bSized = true;
};

// A number of one to `most` bytes whose first byte's leading zeros say its
// length; with `bKeepMarker` the length bit stays, as IDs are written.
bool VarNumber(const unsigned char* bytes, int64_t available, int most, bool bKeepMarker, uint64_t* value,
               int* length, bool* bAllOnes) {
  if (available < 1 || bytes[0] == 0) return false;
  int count = 1;
  while (!(bytes[0] & (0x80 >> (count - 1)))) ++count;
  if (count > most || count > available) return false;
  uint64_t number = bKeepMarker ? bytes[0] : (bytes[0] & (0xff >> count));
  bool bOnes = (bytes[0] & (0xff >> count)) == (0xff >> count);
  for (int i = 1; i < count; ++i) {
    number = (number << 8) | bytes[i];
    bOnes = bOnes && bytes[i] == 0xff;
  }
  *value = number;
  *length = count;
  *bAllOnes = bOnes;
  return true;
}

bool ElementAt(const CByteSource& file, int64_t at, int64_t end, SElement* element) {
  unsigned char header[12];
  const int64_t want = std::min<int64_t>(12, end - at);
  if (want < 2) return false;
  const int64_t got = file.ReadAt(at, header, want);
  if (got < 2) return false;
  uint64_t id = 0, size = 0;
  int idLength = 0, sizeLength = 0;
  bool bOnes = false;
  if (!VarNumber(header, got, 4, true, &id, &idLength, &bOnes)) return false;
  if (!VarNumber(header + idLength, got - idLength, 8, false, &size, &sizeLength, &bOnes)) return false;
  element->m_id = static_cast<uint32_t>(id);
  element->m_body = at + idLength + sizeLength;
  element->m_bSized = !bOnes;
  if (bOnes) {
    element->m_end = end;
  } else {
    if (size > static_cast<uint64_t>(end - element->m_body)) return false;
    element->m_end = element->m_body + static_cast<int64_t>(size);
  }
  return true;
}

template <typename Take>
void EachElement(const CByteSource& file, int64_t at, int64_t end, int* budget, Take take) {
  SElement element;
  while (at < end && ElementAt(file, at, end, &element)) {
    if (--*budget < 0 || !take(element) || !element.m_bSized) return;
    at = element.m_end;
  }
}

bool UnsignedOf(const CByteSource& file, const SElement& element, uint64_t* value) {
  const int64_t size = element.m_end - element.m_body;
  unsigned char bytes[8];
  if (!element.m_bSized || size < 1 || size > 8 || !ReadExactly(file, element.m_body, bytes, size)) return false;
  uint64_t number = 0;
  for (int64_t i = 0; i < size; ++i) number = (number << 8) | bytes[i];
  *value = number;
  return true;
}

bool FloatOf(const CByteSource& file, const SElement& element, double* value) {
  const int64_t size = element.m_end - element.m_body;
  unsigned char bytes[8];
  if (!element.m_bSized || (size != 4 && size != 8) || !ReadExactly(file, element.m_body, bytes, size)) return false;
  if (size == 4) {
    const uint32_t bits = Be32(bytes);
    float number;
    std::memcpy(&number, &bits, 4);
    *value = number;
  } else {
    const uint64_t bits = Be64(bytes);
    std::memcpy(value, &bits, 8);
  }
  return true;
}

struct SMatroskaVideo {
  uint64_t m_pixelWidth = 0, m_pixelHeight = 0;
  uint64_t m_displayWidth = 0, m_displayHeight = 0;
  uint64_t m_displayUnit = 0;
};

// ---- Ogg: pages, each of one logical stream, chains of streams one after
// another, each chain's granule positions counted from its own start.

struct SOggPage {
  int64_t m_at = 0;
  int64_t m_length = 0;
  uint8_t m_flags = 0;
  int64_t m_granule = -1;
  uint32_t m_serial = 0;
  int64_t m_firstPacket = 0;  // the first packet's bytes on this page
  int64_t m_body = 0;
};

// Reads a file front to back through one window, so that walking every
// page of a large file takes a read call per window, not per page.
class CWindowReader {
 public:
  explicit CWindowReader(const CByteSource& file) : m_file(file) {}
  // The bytes at `at`, at least `count` of them, or null; `available`
  // says how many lie in the window from there.
  const unsigned char* At(int64_t at, int64_t count, int64_t* available) {
    if (at < m_start || at + count > m_start + m_size) {
      m_start = at;
      m_size = std::max<int64_t>(0, m_file.ReadAt(at, m_window, sizeof m_window));
    }
    *available = m_start + m_size - at;
    return *available >= count ? m_window + (at - m_start) : nullptr;
  }

 private:
  const CByteSource& m_file;
  unsigned char m_window[65536 + 512];
  int64_t m_start = 0;
  int64_t m_size = 0;
};

bool OggPageAt(CWindowReader& reader, int64_t at, int64_t fileSize, SOggPage* page) {
  int64_t available = 0;
  const unsigned char* header = reader.At(at, 27, &available);
  if (!header || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) return false;
  const int segments = header[26];
  header = reader.At(at, 27 + segments, &available);
  if (!header) return false;
  int64_t body = 0;
  int64_t first = 0;
  bool bFirstEnded = false;
  for (int i = 0; i < segments; ++i) {
    const int lacing = header[27 + i];
    body += lacing;
    if (!bFirstEnded) first += lacing;
    if (lacing < 255) bFirstEnded = true;
  }
  page->m_at = at;
  page->m_length = 27 + segments + body;
  if (page->m_length > fileSize - at) return false;
  page->m_flags = header[5];
  page->m_granule = static_cast<int64_t>(Le64(header + 6));
  page->m_serial = Le32(header + 14);
  page->m_firstPacket = first;
  page->m_body = at + 27 + segments;
  return true;
}

struct SOggChain {
  bool m_bAudio = false;
  uint32_t m_serial = 0;
  uint32_t m_rate = 0;
  int64_t m_preSkip = 0;
  int64_t m_lastGranule = -1;
};

// The sound codec a stream's first packet names, with the rate its granule
// positions count in; false for any other stream (a picture's, a skeleton).
bool SoundStream(const unsigned char* packet, int64_t size, SOggChain* chain) {
  if (size >= 16 && std::memcmp(packet, "\x01vorbis", 7) == 0) {
    chain->m_rate = Le32(packet + 12);
    chain->m_preSkip = 0;
  } else if (size >= 12 && std::memcmp(packet, "OpusHead", 8) == 0) {
    // Opus counts at 48 kHz whatever it was made from, and the first
    // pre-skip samples are not heard.
    chain->m_rate = 48000;
    chain->m_preSkip = Le16(packet + 10);
  } else if (size >= 30 && std::memcmp(packet, "\x7f" "FLAC", 5) == 0 && std::memcmp(packet + 9, "fLaC", 4) == 0) {
    chain->m_rate = (uint32_t(packet[27]) << 12) | (uint32_t(packet[28]) << 4) | (packet[29] >> 4);
    chain->m_preSkip = 0;
  } else if (size >= 40 && std::memcmp(packet, "Speex   ", 8) == 0) {
    chain->m_rate = Le32(packet + 36);
    chain->m_preSkip = 0;
  } else {
    return false;
  }
  return chain->m_rate > 0;
}

// ---- FLV, raw AAC and MPEG streams.

// An ADTS frame's header: twelve bits of sync, layer 0 (which MP3's frames
// never have), a sample rate it names.
bool IsAdtsHeader(const unsigned char* p) {
  return p[0] == 0xff && (p[1] & 0xf6) == 0xf0 && ((p[2] >> 2) & 0x0f) < 13;
}

constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
// A file of the smallest frames, 7 bytes each, a gigabyte long.
constexpr int64_t kMostAdtsFrames = int64_t(1) << 27;

// The size of an ID3v2 tag at `p`, header and footer included, or 0.
int64_t Id3Size(const unsigned char* p) {
  if (std::memcmp(p, "ID3", 3) != 0 || ((p[6] | p[7] | p[8] | p[9]) & 0x80)) return 0;
  const int64_t body = (int64_t(p[6]) << 21) | (int64_t(p[7]) << 14) | (int64_t(p[8]) << 7) | p[9];
  return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

// Of an MPEG stream's time stamps, 33 bits at 90 kHz, with their marker
// bits, which a stray match of a start code seldom has.
bool PtsAt(const unsigned char* b, uint64_t* pts) {
  if (!(b[0] & 1) || !(b[2] & 1) || !(b[4] & 1)) return false;
  *pts = (uint64_t((b[0] >> 1) & 7) << 30) | (uint64_t(b[1]) << 22) | (uint64_t(b[2] >> 1) << 15) |
         (uint64_t(b[3]) << 7) | (b[4] >> 1);
  return true;
}

// The time stamp a PES packet's header gives at `q` (its start code), with
// `available` bytes from there: MPEG-2's header, or MPEG-1's after its
// stuffing and buffer size.
bool PesPts(const unsigned char* q, int64_t available, uint64_t* pts) {
  if (available < 9 || q[0] != 0 || q[1] != 0 || q[2] != 1) return false;
  const unsigned char id = q[3];
  if (!(id == 0xbd || (id >= 0xc0 && id <= 0xef))) return false;
  if ((q[6] & 0xc0) == 0x80) {
    return (q[7] & 0x80) && q[8] >= 5 && available >= 14 && (q[9] >> 4) >= 2 && PtsAt(q + 9, pts);
  }
  int64_t at = 6;
  for (int stuffing = 0; at < available && q[at] == 0xff && stuffing < 16; ++stuffing) ++at;
  if (at + 2 <= available && (q[at] & 0xc0) == 0x40) at += 2;
  if (at + 5 > available) return false;
  const int marker = q[at] >> 4;
  return (marker == 2 || marker == 3) && PtsAt(q + at, pts);
}

// The earliest and the latest time stamp of one stream, as read from a
// window at the file's start and one at its end.
struct SStamps {
  bool m_bAny = false;
  uint64_t m_first = 0;
  uint64_t m_last = 0;
  void Take(uint64_t pts, bool bHead) {
    if (!m_bAny) {
      m_bAny = bHead;
      m_first = m_last = pts;
      return;
    }
    // Frames come out of order by a little; a stamp that went round its 33
    // bits is later, not earlier.
    if (bHead && pts < m_first && m_first - pts < (uint64_t(1) << 32)) m_first = pts;
    const uint64_t ahead = (pts - m_first) & ((uint64_t(1) << 33) - 1);
    if (ahead > ((m_last - m_first) & ((uint64_t(1) << 33) - 1)) && ahead < (uint64_t(1) << 32)) m_last = pts;
  }
  int64_t Ms() const {
    if (!m_bAny || m_last == m_first) return -1;
    return Milliseconds(static_cast<long double>((m_last - m_first) & ((uint64_t(1) << 33) - 1)), 90000);
  }
};

constexpr int64_t kStampWindow = 256 * 1024;

// The window of the file from `at`, at most kStampWindow bytes.
std::vector<unsigned char> WindowAt(const CByteSource& file, int64_t at) {
  std::vector<unsigned char> window(static_cast<size_t>(std::max<int64_t>(0, std::min(kStampWindow, file.Size() - at))));
  const int64_t got = window.empty() ? 0 : file.ReadAt(at, window.data(), static_cast<int64_t>(window.size()));
  window.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  return window;
}

double Be64Double(const unsigned char* p) {
  const uint64_t bits = Be64(p);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

int64_t CMemorySource::ReadAt(int64_t at, void* into, int64_t count) const {
  if (at < 0 || count < 0) return -1;
  if (count == 0 || static_cast<uint64_t>(at) >= m_size) return 0;
  const int64_t got = std::min<int64_t>(count, static_cast<int64_t>(m_size) - at);
  std::memcpy(into, m_data + at, static_cast<size_t>(got));
  return got;
}

int64_t CDescriptorSource::ReadAt(int64_t at, void* into, int64_t count) const {
  if (at < 0 || count < 0) return -1;
  int64_t done = 0;
  while (done < count) {
    const ssize_t got = pread(m_fd, static_cast<char*>(into) + done, static_cast<size_t>(count - done), at + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

CContainerFacts::EContainer CContainerFacts::ContainerOf(const unsigned char* start, size_t size) {
  if (size >= 4 && std::memcmp(start, "FLV\x01", 4) == 0) return EContainer::Flv;
  if (size >= 4 && std::memcmp(start, "\0\0\x01\xba", 4) == 0) return EContainer::MpegPs;
  if (size > 188 && start[0] == 0x47 && start[188] == 0x47) return EContainer::MpegTs;
  if (size >= 7 && IsAdtsHeader(start)) return EContainer::Adts;
  if (size >= 12 && std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "AVI ", 4) == 0)
    return EContainer::Avi;
  if (size >= 4 && std::memcmp(start, "OggS", 4) == 0) return EContainer::Ogg;
  if (size >= 4 && std::memcmp(start, "\x1a\x45\xdf\xa3", 4) == 0) return EContainer::Matroska;
  if (size >= 8) {
    // A QuickTime file may begin with its movie, or with free space.
    for (const char* type : {"ftyp", "moov", "mdat", "free", "skip", "wide"})
      if (std::memcmp(start + 4, type, 4) == 0) return EContainer::Mp4;
  }
  return EContainer::Unknown;
}

bool CContainerFacts::Read(const CByteSource& file, EContainer container, SContainerFacts* facts) {
  *facts = SContainerFacts();
  switch (container) {
    case EContainer::Mp4:
      return ReadMp4(file, facts);
    case EContainer::Matroska:
      return ReadMatroska(file, facts);
    case EContainer::Ogg:
      return ReadOgg(file, facts);
    case EContainer::Avi:
      return ReadAvi(file, facts);
    case EContainer::Flv:
      return ReadFlv(file, facts);
    case EContainer::Adts:
      return ReadAdts(file, facts);
    case EContainer::MpegTs:
      return ReadMpegTs(file, facts);
    case EContainer::MpegPs:
      return ReadMpegPs(file, facts);
    case EContainer::Unknown:
      break;
  }
  return false;
}

bool CContainerFacts::ReadMp4(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  int budget = kMostBoxes;
  SMp4Movie movie;
  SMp4Track shown;
  bool bShown = false;
  bool bAny = false;
  EachBox(file, 0, size, &budget, [&](const SBox& top) {
    bAny = true;
    if (top.m_type != Tag("moov")) return true;
    EachBox(file, top.m_body, top.m_end, &budget, [&](const SBox& box) {
      if (box.m_type == Tag("mvhd")) {
        ReadMvhd(file, box, &movie);
      } else if (box.m_type == Tag("mvex")) {
        ReadMvex(file, box, &budget, &movie);
      } else if (box.m_type == Tag("trak") && !bShown) {
        SMp4Track track;
        ReadTrak(file, box, &budget, &track);
        if (track.m_handler == Tag("vide") &&
            ((track.m_nWidth > 0 && track.m_nHeight > 0) || (track.m_nSampleWidth > 0 && track.m_nSampleHeight > 0))) {
          shown = track;
          bShown = true;
        }
      }
      return true;
    });
    return false;
  });
  if (!bAny) return false;
  if (movie.m_bDuration) facts->m_nDurationMs = Milliseconds(movie.m_duration, movie.m_timescale);
  else if (movie.m_bFragments) facts->m_nDurationMs = Milliseconds(movie.m_fragments, movie.m_timescale);
  if (bShown) {
    int64_t width = shown.m_nWidth, height = shown.m_nHeight;
    if (width <= 0 || height <= 0) {
      width = shown.m_nSampleWidth;
      height = shown.m_nSampleHeight;
    }
    if (shown.m_bQuarterTurn) std::swap(width, height);
    SetFrame(width, height, facts);
  }
  return true;
}

bool CContainerFacts::ReadMatroska(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  SElement header;
  if (!ElementAt(file, 0, size, &header) || header.m_id != 0x1a45dfa3 || !header.m_bSized) return false;
  SElement segment;
  if (!ElementAt(file, header.m_end, size, &segment) || segment.m_id != 0x18538067) return true;
  int budget = kMostBoxes;
  uint64_t scale = 1000000;
  double duration = -1;
  bool bInfo = false, bTracks = false;
  SMatroskaVideo video;
  bool bVideo = false;
  EachElement(file, segment.m_body, segment.m_end, &budget, [&](const SElement& element) {
    if (element.m_id == 0x1549a966 && !bInfo) {
      bInfo = true;
      EachElement(file, element.m_body, element.m_end, &budget, [&](const SElement& info) {
        uint64_t number = 0;
        if (info.m_id == 0x2ad7b1 && UnsignedOf(file, info, &number) && number > 0) scale = number;
        if (info.m_id == 0x4489) FloatOf(file, info, &duration);
        return true;
      });
    } else if (element.m_id == 0x1654ae6b && !bTracks) {
      bTracks = true;
      EachElement(file, element.m_body, element.m_end, &budget, [&](const SElement& entry) {
        if (entry.m_id != 0xae) return true;
        uint64_t type = 0;
        SMatroskaVideo found;
        EachElement(file, entry.m_body, entry.m_end, &budget, [&](const SElement& part) {
          if (part.m_id == 0x83) UnsignedOf(file, part, &type);
          if (part.m_id != 0xe0) return true;
          EachElement(file, part.m_body, part.m_end, &budget, [&](const SElement& field) {
            switch (field.m_id) {
              case 0xb0: UnsignedOf(file, field, &found.m_pixelWidth); break;
              case 0xba: UnsignedOf(file, field, &found.m_pixelHeight); break;
              case 0x54b0: UnsignedOf(file, field, &found.m_displayWidth); break;
              case 0x54ba: UnsignedOf(file, field, &found.m_displayHeight); break;
              case 0x54b2: UnsignedOf(file, field, &found.m_displayUnit); break;
            }
            return true;
          });
          return true;
        });
        if (type == 1 && found.m_pixelWidth > 0 && found.m_pixelHeight > 0) {
          video = found;
          bVideo = true;
          return false;
        }
        return true;
      });
    }
    // The clusters follow the headers; past the first, nothing is looked for.
    return !(bInfo && bTracks) && element.m_id != 0x1f43b675;
  });
  if (duration >= 0) facts->m_nDurationMs = Milliseconds(static_cast<long double>(duration) * scale, 1e9L);
  if (bVideo) {
    // A display size that differs from the coded one, in pixels or as an
    // aspect ratio (units 0 to 3 all give the ratio), stretches the frame
    // sideways, its height kept.
    uint64_t width = video.m_pixelWidth;
    const uint64_t height = video.m_pixelHeight;
    if (video.m_displayUnit <= 3 && video.m_displayWidth > 0 && video.m_displayHeight > 0 &&
        video.m_displayWidth <= uint64_t(kLargestSide) && video.m_displayHeight <= uint64_t(kLargestSide) &&
        height <= uint64_t(kLargestSide) && video.m_displayWidth * height != video.m_displayHeight * width)
      width = (video.m_displayWidth * height + video.m_displayHeight / 2) / video.m_displayHeight;
    if (width <= uint64_t(kLargestSide) && height <= uint64_t(kLargestSide))
      SetFrame(static_cast<int64_t>(width), static_cast<int64_t>(height), facts);
  }
  return true;
}

bool CContainerFacts::ReadOgg(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  auto reader = std::make_unique<CWindowReader>(file);
  SOggPage page;
  if (!OggPageAt(*reader, 0, size, &page) || !(page.m_flags & 0x02)) return false;
  long double total = 0;
  bool bKnown = true;
  SOggChain chain;
  bool bInHeaders = false;
  const auto endChain = [&] {
    if (!chain.m_bAudio || chain.m_lastGranule < 0) {
      bKnown = false;
      return;
    }
    const int64_t samples = std::max<int64_t>(0, chain.m_lastGranule - chain.m_preSkip);
    total += static_cast<long double>(samples) / chain.m_rate;
  };
  int64_t at = 0;
  int64_t pages = 0;
  bool bFirst = true;
  while (at < size && bKnown) {
    if (++pages > kMostOggPages) return true;
    if (!OggPageAt(*reader, at, size, &page)) {
      // Past a damaged stretch, or a tag some tools append, the next page;
      // none within reach ends the file.
      int64_t next = -1;
      for (int64_t look = at + 1; look < size && look - at < kOggResync && next < 0;) {
        int64_t available = 0;
        const unsigned char* bytes = reader->At(look, 4, &available);
        if (!bytes) break;
        const int64_t span = std::min<int64_t>(available, at + kOggResync - look);
        const void* found = memmem(bytes, static_cast<size_t>(span), "OggS", 4);
        if (found) next = look + (static_cast<const unsigned char*>(found) - bytes);
        else look += std::max<int64_t>(1, span - 3);
      }
      if (next < 0 || !OggPageAt(*reader, next, size, &page)) break;
    }
    const bool bBegins = page.m_flags & 0x02;
    if (bBegins) {
      // A page that begins a stream after other pages begins a new chain.
      if (!bInHeaders && !bFirst) {
        endChain();
        chain = SOggChain();
      }
      if (!chain.m_bAudio) {
        const int64_t want = std::min<int64_t>(page.m_firstPacket, 64);
        int64_t available = 0;
        const unsigned char* packet = reader->At(page.m_body, want, &available);
        SOggChain found;
        if (packet && SoundStream(packet, want, &found)) {
          found.m_bAudio = true;
          found.m_serial = page.m_serial;
          chain = found;
        }
      }
    } else if (chain.m_bAudio && page.m_serial == chain.m_serial && page.m_granule >= 0) {
      chain.m_lastGranule = page.m_granule;
    }
    bInHeaders = bBegins;
    bFirst = false;
    at = page.m_at + page.m_length;
  }
  if (bKnown) endChain();
  if (bKnown) facts->m_nDurationMs = Milliseconds(total, 1);
  return true;
}

bool CContainerFacts::ReadAvi(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  unsigned char riff[12];
  if (!ReadExactly(file, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "AVI ", 4) != 0)
    return false;
  // RIFF chunks: a four-letter ID, a little-endian size, the body padded to
  // an even length; LIST bodies begin with their own four letters.
  int64_t at = 12;
  for (int chunks = 0; chunks < 64 && at + 12 <= size; ++chunks) {
    unsigned char chunk[12];
    if (!ReadExactly(file, at, chunk, 12)) break;
    const int64_t length = Le32(chunk + 4);
    const int64_t end = std::min(size, at + 8 + length);
    if (std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, "hdrl", 4) == 0) {
      unsigned char header[48];
      if (end - (at + 12) < 48 || !ReadExactly(file, at + 12, header, 48) || std::memcmp(header, "avih", 4) != 0)
        return true;
      const unsigned char* avih = header + 8;
      const uint64_t microseconds = Le32(avih);
      const uint64_t frames = Le32(avih + 16);
      if (microseconds > 0 && frames > 0)
        facts->m_nDurationMs = Milliseconds(static_cast<long double>(microseconds) * frames, 1e6L);
      SetFrame(Le32(avih + 32), Le32(avih + 36), facts);
      return true;
    }
    at += 8 + length + (length & 1);
  }
  return true;
}

bool CContainerFacts::ReadFlv(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  unsigned char header[13];
  if (!ReadExactly(file, 0, header, 13) || std::memcmp(header, "FLV\x01", 4) != 0) return false;
  const int64_t first = Be32(header + 5);
  if (first < 9 || first > size) return true;
  // The first tag, where a muxer puts its onMetaData: AMF0, the name, then
  // an array of named values; only the plain ones are read.
  unsigned char tag[11];
  double duration = -1, width = 0, height = 0;
  if (ReadExactly(file, first + 4, tag, 11) && tag[0] == 18) {
    const int64_t length = (int64_t(tag[1]) << 16) | (int64_t(tag[2]) << 8) | tag[3];
    std::vector<unsigned char> body(static_cast<size_t>(std::min<int64_t>(length, 64 * 1024)));
    if (!body.empty() && ReadExactly(file, first + 15, body.data(), static_cast<int64_t>(body.size()))) {
      const unsigned char* p = body.data();
      const int64_t n = static_cast<int64_t>(body.size());
      int64_t at = 0;
      if (n >= 13 && p[0] == 2 && Be16(p + 1) == 10 && std::memcmp(p + 3, "onMetaData", 10) == 0) {
        at = 13;
        if (at + 5 <= n && p[at] == 8) at += 5;  // an array and its count
        else if (at + 1 <= n && p[at] == 3) at += 1;  // an object
        else at = n;
        for (int entries = 0; entries < 256 && at + 3 <= n; ++entries) {
          const int64_t nameLength = Be16(p + at);
          if (nameLength == 0 || at + 2 + nameLength + 1 > n) break;
          const std::string name(reinterpret_cast<const char*>(p + at + 2), static_cast<size_t>(nameLength));
          at += 2 + nameLength;
          const unsigned char type = p[at++];
          if (type == 0) {
            if (at + 8 > n) break;
            const double value = Be64Double(p + at);
            at += 8;
            if (name == "duration") duration = value;
            if (name == "width") width = value;
            if (name == "height") height = value;
          } else if (type == 1) {
            at += 1;
          } else if (type == 2) {
            if (at + 2 > n) break;
            at += 2 + Be16(p + at);
          } else {
            break;
          }
        }
      }
    }
  }
  if (duration > 0 && duration < 1e9) {
    facts->m_nDurationMs = Milliseconds(static_cast<long double>(duration), 1);
  } else if (size >= first + 4 + 11 + 4) {
    // The last tag's time, found by the size written after it.
    unsigned char last[4];
    if (ReadExactly(file, size - 4, last, 4)) {
      const int64_t tagSize = Be32(last);
      if (tagSize >= 11 && size - 4 - tagSize >= first + 4 && ReadExactly(file, size - 4 - tagSize, tag, 11) &&
          (tag[0] == 8 || tag[0] == 9)) {
        const uint32_t ms = (uint32_t(tag[7]) << 24) | (uint32_t(tag[4]) << 16) | (uint32_t(tag[5]) << 8) | tag[6];
        facts->m_nDurationMs = ms;
      }
    }
  }
  if (width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide)
    SetFrame(static_cast<int64_t>(width), static_cast<int64_t>(height), facts);
  return true;
}

bool CContainerFacts::ReadAdts(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  CWindowReader reader(file);
  int64_t available = 0;
  const unsigned char* head = reader.At(0, 10, &available);
  int64_t at = head ? Id3Size(head) : 0;
  const unsigned char* frame = reader.At(at, 7, &available);
  if (!frame || !IsAdtsHeader(frame)) return false;
  const int rate = kAdtsRates[(frame[2] >> 2) & 0x0f];
  int64_t samples = 0;
  for (int64_t frames = 0; frames < kMostAdtsFrames && at + 7 <= size; ++frames) {
    frame = reader.At(at, 7, &available);
    if (!frame || !IsAdtsHeader(frame)) break;
    const int64_t length = (int64_t(frame[3] & 3) << 11) | (int64_t(frame[4]) << 3) | (frame[5] >> 5);
    if (length < 7 || at + length > size) break;
    samples += 1024 * ((frame[6] & 3) + 1);
    at += length;
  }
  if (samples > 0) facts->m_nDurationMs = Milliseconds(static_cast<long double>(samples), rate);
  return true;
}

bool CContainerFacts::ReadMpegTs(const CByteSource& file, SContainerFacts* facts) {
  constexpr int64_t kPacket = 188;
  const int64_t size = file.Size();
  unsigned char sync[189];
  if (!ReadExactly(file, 0, sync, 189) || sync[0] != 0x47 || sync[188] != 0x47) return false;
  // The stream of the first time stamp, then every stamp of it at the
  // start and at the end, on the packets' grid.
  int pid = -1;
  SStamps stamps;
  const int64_t tail = std::max<int64_t>(0, (size / kPacket) * kPacket - kStampWindow / kPacket * kPacket);
  for (const int64_t start : {int64_t(0), tail}) {
    const bool bHead = start == 0;
    if (!bHead && !stamps.m_bAny) break;
    const std::vector<unsigned char> window = WindowAt(file, start);
    for (size_t at = 0; at + kPacket <= window.size(); at += kPacket) {
      const unsigned char* p = window.data() + at;
      if (p[0] != 0x47) break;
      const int packetPid = ((p[1] & 0x1f) << 8) | p[2];
      const int control = (p[3] >> 4) & 3;
      if (!(p[1] & 0x40) || !(control & 1) || (pid >= 0 && packetPid != pid)) continue;
      const int64_t payload = 4 + ((control & 2) ? 1 + p[4] : 0);
      uint64_t pts = 0;
      if (payload >= kPacket || !PesPts(p + payload, kPacket - payload, &pts)) continue;
      if (pid < 0) pid = packetPid;
      stamps.Take(pts, bHead);
    }
  }
  facts->m_nDurationMs = stamps.Ms();
  return true;
}

bool CContainerFacts::ReadMpegPs(const CByteSource& file, SContainerFacts* facts) {
  const int64_t size = file.Size();
  unsigned char pack[4];
  if (!ReadExactly(file, 0, pack, 4) || std::memcmp(pack, "\0\0\x01\xba", 4) != 0) return false;
  // The stream of the first time stamp, then every stamp of it the start
  // codes found at the start and at the end give.
  int id = -1;
  SStamps stamps;
  for (const int64_t start : {int64_t(0), std::max<int64_t>(0, size - kStampWindow)}) {
    const bool bHead = start == 0;
    if (!bHead && !stamps.m_bAny) break;
    const std::vector<unsigned char> window = WindowAt(file, start);
    const int64_t n = static_cast<int64_t>(window.size());
    for (int64_t at = 0; at + 14 <= n; ++at) {
      const unsigned char* q = window.data() + at;
      if (q[0] != 0 || q[1] != 0 || q[2] != 1 || (id >= 0 && q[3] != id)) continue;
      uint64_t pts = 0;
      if (!PesPts(q, n - at, &pts)) continue;
      if (id < 0) id = q[3];
      stamps.Take(pts, bHead);
    }
  }
  facts->m_nDurationMs = stamps.Ms();
  return true;
}
