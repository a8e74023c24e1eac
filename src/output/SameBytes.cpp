/*
 * Compares the parts handed in with the bytes read from a descriptor; the first mismatch sets
 * m_bDiffers and closes the descriptor, so later parts are refused without reading.
 */
#include "output/SameBytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr qsizetype kPart = 64 * 1024;

}  // namespace

void CSameBytes::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void CSameBytes::Reset(int fd) {
  Close();
  m_fd = fd;
  m_bDiffers = false;
}

bool CSameBytes::Take(const char* data, qsizetype length) {
  if (m_fd < 0) m_bDiffers = true;
  char part[kPart];
  while (!m_bDiffers && length > 0) {
    const ssize_t got = read(m_fd, part, static_cast<size_t>(length < kPart ? length : kPart));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || std::memcmp(part, data, static_cast<size_t>(got)) != 0) {
      m_bDiffers = true;
      break;
    }
    data += got;
    length -= got;
  }
  if (m_bDiffers) Close();
  return !m_bDiffers;
}

bool CSameBytes::End() {
  char more;
  ssize_t got;
  do {
    got = m_fd < 0 ? -1 : read(m_fd, &more, 1);
  } while (got < 0 && errno == EINTR && m_fd >= 0);
  // Only 0, the end of the file, passes: 1 means the file is longer, -1 a failed read or no
  // descriptor.
  if (got != 0) m_bDiffers = true;
  Close();
  return !m_bDiffers;
}
