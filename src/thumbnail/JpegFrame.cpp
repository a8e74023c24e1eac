#include "thumbnail/JpegFrame.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Markers before the frame are metadata: a few of 64 KiB at most in a real
// file. A file that goes on longer than this without a frame is not read.
constexpr qint64 kLongestHeader = 4 << 20;

class CReader {
 public:
  explicit CReader(int fd) : m_fd(fd) {}

  // -1 at the end of the file, on an error or past the header's bound.
  int Byte() {
    if (m_nAt == m_nHeld) {
      if (m_nOffset >= kLongestHeader) return -1;
      ssize_t got;
      do got = pread(m_fd, m_buffer, sizeof m_buffer, m_nOffset);
      while (got < 0 && errno == EINTR);
      if (got <= 0) return -1;
      m_nOffset += got;
      m_nHeld = static_cast<int>(got);
      m_nAt = 0;
    }
    return m_buffer[m_nAt++];
  }

  int Word() {
    const int high = Byte();
    const int low = Byte();
    return high < 0 || low < 0 ? -1 : high << 8 | low;
  }

  bool Skip(int count) {
    while (count-- > 0)
      if (Byte() < 0) return false;
    return true;
  }

 private:
  int m_fd;
  unsigned char m_buffer[8192];
  qint64 m_nOffset = 0;
  int m_nHeld = 0;
  int m_nAt = 0;
};

bool IsFrameMarker(int marker) {
  // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning)
  // share the range but are not frames.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressive(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

qint64 BlocksOver(qint64 pixels, int factor, int largest) {
  const qint64 mcuPixels = 8 * largest;
  return (pixels + mcuPixels - 1) / mcuPixels * factor;
}

}  // namespace

bool ReadJpegFrame(int fd, SJpegFrame* frame) {
  CReader reader(fd);
  if (reader.Byte() != 0xFF || reader.Byte() != 0xD8) return false;
  for (;;) {
    int marker = reader.Byte();
    if (marker != 0xFF) return false;
    // Any number of fill bytes may stand before a marker.
    while (marker == 0xFF) marker = reader.Byte();
    if (marker < 0) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows these
    if (marker == 0xDA || marker == 0xD9) return false;                   // a scan or the end before a frame
    const int length = reader.Word();
    if (length < 2) return false;
    if (!IsFrameMarker(marker)) {
      if (!reader.Skip(length - 2)) return false;
      continue;
    }
    if (reader.Byte() < 0) return false;  // sample precision
    const int height = reader.Word();
    const int width = reader.Word();
    const int components = reader.Byte();
    if (height <= 0 || width <= 0 || components <= 0) return false;
    int factors[255][2];
    int largestH = 1;
    int largestV = 1;
    for (int i = 0; i < components; ++i) {
      reader.Byte();  // the component's identifier
      const int sampling = reader.Byte();
      if (reader.Byte() < 0) return false;  // its quantization table
      factors[i][0] = qMax(1, sampling >> 4);
      factors[i][1] = qMax(1, sampling & 15);
      largestH = qMax(largestH, factors[i][0]);
      largestV = qMax(largestV, factors[i][1]);
    }
    frame->m_nWidth = width;
    frame->m_nHeight = height;
    frame->m_nComponents = components;
    frame->m_bProgressive = IsProgressive(marker);
    frame->m_nCoefficientBytes = 0;
    for (int i = 0; i < components; ++i)
      frame->m_nCoefficientBytes +=
          BlocksOver(width, factors[i][0], largestH) * BlocksOver(height, factors[i][1], largestV) * 64 * 2;
    return true;
  }
}
