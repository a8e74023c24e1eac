#include "PathList.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArrayList>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/DescriptorIo.h"

bool CPathList::Read(const QByteArray& source, char separator, std::vector<QByteArray>* paths, QString* error) {
  const bool bStandardInput = source == "-";
  const QString name = bStandardInput ? QStringLiteral("standard input") : QString::fromUtf8(source);
  const int fd = bStandardInput ? STDIN_FILENO : open(source.constData(), O_RDONLY | O_CLOEXEC);
  QByteArray bytes;
  const bool bRead = fd >= 0 && ReadAll(fd, std::numeric_limits<qint64>::max(), &bytes);
  const int failure = errno;
  if (fd >= 0 && !bStandardInput) close(fd);
  if (!bRead) {
    *error = name + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(failure));
    return false;
  }
  // No name holds a NUL, so a NUL in a newline list means a NUL list read
  // the wrong way; split at newlines it would pass every path as one.
  if (separator != '\0' && bytes.contains('\0')) {
    *error = name + QStringLiteral(": the list holds NUL bytes; read it with -0.");
    return false;
  }
  for (const QByteArray& entry : bytes.split(separator)) {
    if (!entry.isEmpty()) paths->push_back(entry);
  }
  return true;
}
