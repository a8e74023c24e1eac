// pemtar-thumbnailer: makes thumbnails for the program that started it, one
// picture at a time, for as long as that program keeps its end of the
// socket open. It reads and writes only the descriptors each request brings;
// the limits on its memory were set before it started, the one on its
// processor time it sets itself before each picture.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libheif/heif.h>

#include <QSemaphore>
#include <QThreadPool>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "thumbnail/QtThumbnailMaker.h"
#include "thumbnail/ThumbnailWorkerProtocol.h"

namespace {

// A hostile file can have the image readers warn once per picture, or far
// more; the worker has no one to tell.
void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The next picture may use `seconds` of processor time more than the worker
// has used so far; then the kernel ends the worker.
void AllowSeconds(rlim_t seconds) {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) _exit(1);
  struct rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) != 0) _exit(1);
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? used + seconds : qMin(used + seconds, limit.rlim_max);
  if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(1);
}

// False when the program has closed its end, or sent what no program sends.
bool Receive(SThumbnailRequest* request, int* source, int* destination, int* view) {
  alignas(struct cmsghdr) char control[CMSG_SPACE(kMostRequestFds * sizeof(int))];
  struct iovec data = {request, sizeof *request};
  struct msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do got = recvmsg(kThumbnailWorkerSocket, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  struct cmsghdr* header = CMSG_FIRSTHDR(&message);
  const bool bRights = header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS;
  const int count = bRights && header->cmsg_len >= CMSG_LEN(0)
                        ? static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int))
                        : 0;
  const bool bCounted = bRights && header->cmsg_len == CMSG_LEN(count * sizeof(int)) && count >= kFewestRequestFds &&
                        count <= kMostRequestFds;
  if (got != sizeof *request || !bCounted || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) return false;
  int fds[kMostRequestFds] = {-1, -1, -1};
  std::memcpy(fds, CMSG_DATA(header), count * sizeof(int));
  *source = fds[0];
  *destination = fds[1];
  *view = fds[2];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // No core even where cores go to a program, which the size limit of 0
  // does not stop; and no other process of the user's may trace it.
  prctl(PR_SET_DUMPABLE, 0);
  qInstallMessageHandler(DropMessage);
  signal(SIGPIPE, SIG_IGN);
  const long seconds = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (seconds <= 0) return 2;
  // Each thread's own heap would reserve 64 MiB of the bounded address space.
  mallopt(M_ARENA_MAX, 1);
  // Qt scales and converts a large picture on its global pool's threads,
  // and waits for them for ever when none can start, as when the address
  // space is nearly used up; from a thread of that pool it works alone. So
  // every picture is decoded on the pool's one thread, started while memory
  // is plentiful and kept.
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  pool->setExpiryTimeout(-1);

  CQtThumbnailMaker maker;
  SThumbnailRequest request;
  int source = -1;
  int destination = -1;
  int view = -1;
  // Plugins are found once, before any file is read.
  heif_init(nullptr);
  while (Receive(&request, &source, &destination, &view)) {
    AllowSeconds(static_cast<rlim_t>(seconds));
    SThumbnail made;
    QSemaphore done;
    pool->start([&] {
      try {
        made = maker.MakeThumbnail(source, request.m_nBox, destination, nullptr, view);
      } catch (const std::bad_alloc&) {
        // Out of its address space: the picture is lost, the worker is not.
      }
      done.release();
    });
    done.acquire();
    close(source);
    close(destination);
    if (view >= 0) close(view);
    SThumbnailReply reply;
    reply.m_nResult = static_cast<int32_t>(made.m_result);
    reply.m_nWidth = made.m_nWidth;
    reply.m_nHeight = made.m_nHeight;
    reply.m_nViewWidth = made.m_nViewWidth;
    reply.m_nViewHeight = made.m_nViewHeight;
    const QByteArray reason = made.m_sReason.toUtf8().left(sizeof reply.m_reason - 1);
    std::memcpy(reply.m_reason, reason.constData(), reason.size());
    ssize_t sent;
    do sent = send(kThumbnailWorkerSocket, &reply, sizeof reply, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != sizeof reply) return 1;
  }
  return 0;
}
