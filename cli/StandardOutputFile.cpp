#include "StandardOutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CStandardOutputFile::Write(const char* data, qint64 length) {
  // A pipe may take less than asked; only a failed write is a failure here.
  while (length > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, static_cast<size_t>(length));
    if (written < 0) {
      if (errno == EINTR) continue;
      m_error = errno;
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

bool CStandardOutputFile::Commit() { return m_error == 0; }

QString CStandardOutputFile::ErrorText() const {
  return m_error == 0 ? QString() : QString::fromLocal8Bit(strerror(m_error));
}
