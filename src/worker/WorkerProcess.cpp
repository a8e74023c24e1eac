#include "worker/WorkerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArrayList>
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

// The most a worker's libraries may print about one file that is read:
// the pipe holds this much, and the rest is dropped.
constexpr size_t kMostPrinted = 4096;
// The longest line passed on.
constexpr qsizetype kMostLineBytes = 300;

// In the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void BecomeWorker(pid_t parent, int socket, int null, int errors, const char* program,
                               char* const* arguments, rlim_t memory) {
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
  dup2(errors, STDERR_FILENO);
  // Whatever else this process holds open, close-on-exec or not, the
  // parser gets none of it.
  close_range(kWorkerSocket + 1, ~0U, 0);
  execve(program, arguments, environ);
  _exit(127);
}

}  // namespace

std::unique_ptr<CWorkerProcess> CWorkerProcess::Start(const QByteArray& program, const SWorkerLimits& limits,
                                                      int* error) {
  int pair[2] = {-1, -1};
  int errors[2] = {-1, -1};
  int null = -1;
  const auto fail = [&] {
    const int why = errno;
    for (int fd : {pair[0], pair[1], errors[0], errors[1], null})
      if (fd >= 0) close(fd);
    if (error) *error = why;
    return nullptr;
  };
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return fail();
  if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) return fail();
  fcntl(errors[0], F_SETPIPE_SZ, static_cast<int>(kMostPrinted));
  null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return fail();
  QByteArray seconds = QByteArray::number(limits.m_nCpuSeconds);
  QByteArray path = program;
  char* arguments[] = {path.data(), seconds.data(), nullptr};
  const rlim_t memory = kAddressSpaceBounded ? static_cast<rlim_t>(limits.m_nMemoryBytes) : 0;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) BecomeWorker(parent, pair[1], null, errors[1], path.constData(), arguments, memory);
  if (pid < 0) return fail();
  close(pair[1]);
  close(errors[1]);
  close(null);
  // Set here as well, so the group exists before anything signals it.
  setpgid(pid, pid);
  return std::unique_ptr<CWorkerProcess>(new CWorkerProcess(pid, pair[0], errors[0], limits.m_nWallMilliseconds));
}

CWorkerProcess::CWorkerProcess(pid_t pid, int socket, int errors, int wallMilliseconds)
    : m_pid(pid), m_socket(socket), m_errors(errors), m_nWallMilliseconds(wallMilliseconds) {}

QByteArray CWorkerProcess::FirstLine(const QByteArray& printed) {
  for (const QByteArray& line : printed.split('\n')) {
    QByteArray kept;
    for (char c : line) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7f) kept += c;
      else if (c == '\t') kept += ' ';
    }
    kept = kept.trimmed();
    if (kept.isEmpty()) continue;
    if (kept.size() > kMostLineBytes) {
      // Cut where a UTF-8 character starts, so the line stays whole text.
      qsizetype cut = kMostLineBytes;
      while (cut > 0 && (static_cast<unsigned char>(kept.at(cut)) & 0xC0) == 0x80) --cut;
      kept = kept.left(cut) + "...";
    }
    return kept;
  }
  return QByteArray();
}

void CWorkerProcess::ReadMessage(bool bKeep) {
  m_message.clear();
  if (m_errors < 0) return;
  QByteArray printed;
  char buffer[kMostPrinted];
  for (;;) {
    const ssize_t got = read(m_errors, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (bKeep && printed.size() < static_cast<qsizetype>(kMostPrinted)) printed.append(buffer, got);
  }
  if (bKeep) m_message = FirstLine(printed);
}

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
  if (m_errors >= 0) {
    close(m_errors);
    m_errors = -1;
  }
}

CWorkerProcess::EEnd CWorkerProcess::Exchange(const void* request, size_t requestBytes, const int* fds, int fdCount,
                                              void* reply, size_t replyBytes, const std::atomic<bool>* cancel) {
  m_message.clear();
  if (m_pid <= 0) return EEnd::NotTaken;
  // Whatever the worker printed between files, as it started, is no
  // file's.
  ReadMessage(false);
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
    ReadMessage(true);
    return EEnd::Replied;
  }
  // A worker that died may have said why before it went.
  ReadMessage(true);
  End();
  return EEnd::Lost;
}
