#include "PathList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/DescriptorIo.h"

bool CPathList::Read(const QByteArray& source, char separator, CFileList* paths, QString* error) {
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
  // Walked in place rather than split: a list of a million paths would
  // otherwise be a million strings before it is a file list.
  for (qsizetype start = 0; start < bytes.size();) {
    qsizetype end = bytes.indexOf(separator, start);
    if (end < 0) end = bytes.size();
    if (end > start) paths->Append(QByteArrayView(bytes.constData() + start, end - start));
    start = end + 1;
  }
  return true;
}
