#include "StandardOutputFile.h"

#include <cerrno>
#include <cstring>

#include "platform/DescriptorIo.h"

bool CStandardOutputFile::Write(const char* data, qint64 length) {
  // A pipe may take less than asked; only a failed write is a failure here.
  if (WriteAll(m_fd, data, length)) return true;
  m_error = errno;
  return false;
}

bool CStandardOutputFile::Commit() { return m_error == 0; }

QString CStandardOutputFile::ErrorText() const {
  return m_error == 0 ? QString() : QString::fromLocal8Bit(strerror(m_error));
}
