/*
 * Moves whole buffers through a descriptor, taking up again after a signal or a short transfer.
 * Both writers share one loop, told apart by the sign of the offset. ReadAll and WriteAll advance
 * the descriptor's position, while the others use pread or pwrite and leave it alone.
 */
#include "platform/DescriptorIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// One loop for both kinds of write: `offset` below 0 writes at the
// descriptor's position.
bool WriteFrom(int fd, const char* data, qint64 length, qint64 offset) {
  for (qint64 done = 0; done < length;) {
    const size_t left = static_cast<size_t>(length - done);
    const ssize_t written =
        offset < 0 ? write(fd, data + done, left) : pwrite(fd, data + done, left, static_cast<off_t>(offset + done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A return of 0 sets no errno, and going round again might never end.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, qint64 length) { return WriteFrom(fd, data, length, -1); }

bool WriteAllAt(int fd, const char* data, qint64 length, qint64 offset) { return WriteFrom(fd, data, length, offset); }

bool ReadAll(int fd, qint64 limit, QByteArray* data) {
  char buffer[65536];
  const qsizetype start = data->size();
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    // Checked before the append, so what is added never passes the limit; bytes held at the start
    // do not count. With a limit of 100000, a second full read would make 131072 and fails,
    // leaving 65536 added.
    if (data->size() - start + got > limit) {
      errno = EFBIG;
      return false;
    }
    data->append(buffer, got);
  }
}

QByteArray ReadUpTo(int fd, qint64 most, qint64 offset) {
  QByteArray bytes(most, Qt::Uninitialized);
  qint64 got = 0;
  while (got < most) {
    const ssize_t n = pread(fd, bytes.data() + got, static_cast<size_t>(most - got), static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

bool ReadWholeFile(int fd, qint64 limit, QByteArray* data) {
  struct stat status;
  if (fstat(fd, &status) != 0 || status.st_size <= 0 || status.st_size > limit) return false;
  data->resize(static_cast<qsizetype>(status.st_size));
  qsizetype got = 0;
  while (got < data->size()) {
    const ssize_t n = pread(fd, data->data() + got, static_cast<size_t>(data->size() - got), got);
    if (n < 0 && errno == EINTR) continue;
    // An end before the size fstat gave means the file shrank meanwhile, which counts as a
    // failure.
    if (n <= 0) return false;
    got += n;
  }
  return true;
}
