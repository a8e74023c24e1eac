#include "thumbnail/JpegFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

bool WriteWholeFile(const QByteArray& path, const char* data, qint64 length, QString* reason) {
  auto fail = [reason](int error) {
    if (reason) *reason = SystemReason(error);
    return false;
  };
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  qint64 done = 0;
  while (done < length) {
    const ssize_t written = write(fd, data + done, static_cast<size_t>(length - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      close(fd);
      return fail(error);
    }
    done += written;
  }
  if (close(fd) != 0) return fail(errno);
  return true;
}
