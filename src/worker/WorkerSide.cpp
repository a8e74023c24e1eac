/*
 * The worker's half of the exchange over kWorkerSocket: start-up settings, the processor time
 * allowance, and one datagram each way per file. AllowSeconds counts from the time already used,
 * so it has to run again before each file.
 */
#include "worker/WorkerSide.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "worker/WorkerProcess.h"

namespace {

constexpr int kMostFds = 4;

}  // namespace

long BeginWorker(int argc, char** argv) {
  prctl(PR_SET_DUMPABLE, 0);
  signal(SIGPIPE, SIG_IGN);
  // Each thread's own heap would reserve 64 MiB of the bounded address space.
  mallopt(M_ARENA_MAX, 1);
  // An argument of "5" gives 5; a missing, extra, negative or non-numeric one gives 0.
  const long seconds = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  return seconds > 0 ? seconds : 0;
}

void AllowSeconds(rlim_t seconds) {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) _exit(1);
  struct rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) != 0) _exit(1);
  // Fractions are dropped and one second is added: 2.7 user and 0.6 system seconds give 2 + 0 + 1
  // = 3, so 5 more set the limit to 8. The hard limit caps the result, as a soft limit above it is
  // refused.
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? used + seconds : std::min(used + seconds, limit.rlim_max);
  if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(1);
}

bool ReceiveRequest(void* request, size_t requestBytes, int* fds, int fewest, int most) {
  if (most > kMostFds) return false;
  alignas(struct cmsghdr) char control[CMSG_SPACE(kMostFds * sizeof(int))];
  struct iovec data = {request, requestBytes};
  struct msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(most * sizeof(int));
  ssize_t got;
  do got = recvmsg(kWorkerSocket, &message, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  struct cmsghdr* header = CMSG_FIRSTHDR(&message);
  const bool bRights = header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS;
  const int count = bRights && header->cmsg_len >= CMSG_LEN(0)
                        ? static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int))
                        : 0;
  const bool bCounted =
      bRights && header->cmsg_len == CMSG_LEN(count * sizeof(int)) && count >= fewest && count <= most;
  // A longer datagram is cut to requestBytes, so its size alone would look right; MSG_TRUNC tells
  // them apart. A closed socket gives 0 bytes and fails here too.
  if (static_cast<size_t>(got) != requestBytes || !bCounted || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
    return false;
  // Slots without a descriptor hold -1: two received with `most` at 4 leave the last two at -1.
  std::fill(fds, fds + most, -1);
  std::memcpy(fds, CMSG_DATA(header), count * sizeof(int));
  return true;
}

bool SendReply(const void* reply, size_t replyBytes) {
  ssize_t sent;
  do sent = send(kWorkerSocket, reply, replyBytes, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(replyBytes);
}
