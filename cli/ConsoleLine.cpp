#include "ConsoleLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kEraseLine[] = "\r\x1b[K";

}  // namespace

CConsoleLine::CConsoleLine(int fd) : m_fd(fd), m_bTerminal(isatty(fd) == 1) {}

int CConsoleLine::Columns() const {
  winsize size{};
  if (!m_bTerminal || ioctl(m_fd, TIOCGWINSZ, &size) != 0) {
    return 0;
  }
  return size.ws_col;
}

void CConsoleLine::ShowInPlace(const QString& text) {
  WriteAll(m_fd, kEraseLine + text.toUtf8());
  m_bInPlace = true;
}

void CConsoleLine::ClearInPlace() {
  if (m_bInPlace) {
    WriteAll(m_fd, kEraseLine);
    m_bInPlace = false;
  }
}

void CConsoleLine::PrintLine(const QString& text) {
  ClearInPlace();
  WriteAll(m_fd, text.toUtf8() + '\n');
}

bool CConsoleLine::WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}
