#include "worker/WorkerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// How often a wait looks at Cancel; an answer ends the wait at once.
constexpr int kCancelPollMilliseconds = 50;
// The most descriptors one request brings.
constexpr int kMostFds = 4;

void SetLimit(int resource, rlim_t value) {
  struct rlimit limit = {value, value};
  setrlimit(resource, &limit);
}

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeWorker(pid_t parent, int socket, int null, const char* program, char* const* arguments,
                               rlim_t memory) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the parent ended before the line above
  setpgid(0, 0);
  if (memory > 0) SetLimit(RLIMIT_AS, memory);
  SetLimit(RLIMIT_CORE, 0);
  // A signal blocked or ignored here stays so across exec, and the limit
  // on processor time ends the worker by SIGXCPU.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction standard;
  std::memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigaction(SIGXCPU, &standard, nullptr);
  if (socket == kWorkerSocket) {
    fcntl(socket, F_SETFD, 0);
  } else if (dup2(socket, kWorkerSocket) < 0) {
    _exit(127);
  }
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  // Whatever else this process holds open, close-on-exec or not, the
  // parser gets none of it.
  close_range(kWorkerSocket + 1, ~0U, 0);
  execve(program, arguments, environ);
  _exit(127);
}

}  // namespace

std::unique_ptr<CWorkerProcess> CWorkerProcess::Start(const QByteArray& program, const SWorkerLimits& limits) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  QByteArray seconds = QByteArray::number(limits.m_nCpuSeconds);
  QByteArray path = program;
  char* arguments[] = {path.data(), seconds.data(), nullptr};
  const rlim_t memory = kAddressSpaceBounded ? static_cast<rlim_t>(limits.m_nMemoryBytes) : 0;
  const pid_t parent = getpid();
  const pid_t pid = null < 0 ? -1 : fork();
  if (pid == 0) BecomeWorker(parent, pair[1], null, path.constData(), arguments, memory);
  close(pair[1]);
  if (null >= 0) close(null);
  if (pid < 0) {
    close(pair[0]);
    return nullptr;
  }
  // Set here as well, so the group exists before anything signals it.
  setpgid(pid, pid);
  return std::unique_ptr<CWorkerProcess>(new CWorkerProcess(pid, pair[0], limits.m_nWallMilliseconds));
}

CWorkerProcess::CWorkerProcess(pid_t pid, int socket, int wallMilliseconds)
    : m_pid(pid), m_socket(socket), m_nWallMilliseconds(wallMilliseconds) {}

CWorkerProcess::~CWorkerProcess() { End(); }

void CWorkerProcess::End() {
  if (m_pid > 0) {
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
  }
  if (m_socket >= 0) {
    close(m_socket);
    m_socket = -1;
  }
}

CWorkerProcess::EEnd CWorkerProcess::Exchange(const void* request, size_t requestBytes, const int* fds, int fdCount,
                                              void* reply, size_t replyBytes, const std::atomic<bool>* cancel) {
  if (m_pid <= 0) return EEnd::NotTaken;
  const size_t fdBytes = static_cast<size_t>(fdCount) * sizeof(int);
  alignas(struct cmsghdr) char control[CMSG_SPACE(kMostFds * sizeof(int))] = {};
  if (fdCount < 1 || fdCount > kMostFds) return EEnd::NotTaken;
  struct iovec data = {const_cast<void*>(request), requestBytes};
  struct msghdr message = {};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(fdBytes);
  struct cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(fdBytes);
  std::memcpy(CMSG_DATA(header), fds, fdBytes);
  ssize_t sent;
  do sent = sendmsg(m_socket, &message, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(requestBytes)) {
    End();
    return EEnd::NotTaken;
  }

  const QDeadlineTimer deadline(m_nWallMilliseconds);
  for (;;) {
    if (cancel && cancel->load()) {
      End();
      return EEnd::Cancelled;
    }
    if (deadline.hasExpired()) break;
    struct pollfd answer = {m_socket, POLLIN, 0};
    const int wait = static_cast<int>(qMin<qint64>(kCancelPollMilliseconds, deadline.remainingTime()));
    const int ready = poll(&answer, 1, wait);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t got;
    do got = recv(m_socket, reply, replyBytes, MSG_TRUNC);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(replyBytes)) break;  // the worker died: the socket's end came first
    m_bAnswered = true;
    return EEnd::Replied;
  }
  End();
  return EEnd::Lost;
}
