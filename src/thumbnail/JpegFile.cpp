/*
 * Writes a buffer to a descriptor by repeated positioned writes, each resuming where a short one
 * stopped.
 */
#include "thumbnail/JpegFile.h"

#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

bool WriteWhole(int fd, const char* data, qint64 length, QString* reason) {
  for (qint64 done = 0; done < length;) {
    const ssize_t written = pwrite(fd, data + done, static_cast<size_t>(length - done), done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      if (reason) *reason = SystemReason(written < 0 ? errno : ENOSPC);
      return false;
    }
    done += written;
  }
  return true;
}
