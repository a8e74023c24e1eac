/*
 * Runs PEMTAR_CLI as a child process and collects its output and exit status for the tests. The
 * setters store settings that Start turns into the child's environment, limits, namespace and user
 * between fork and exec. Run goes from Start to Wait in one call, while StartOnTerminal and
 * StartWithPipes hand back the reading ends so the test can act on the live child before it calls
 * Wait. Wait closes those ends itself, so the caller must not close them again.
 */
#include "CliRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace {

// Does one read per call and leaves repetition to the caller's poll loop. An interrupted read
// leaves the stream open, so the next round tries again.
void ReadInto(int fd, QByteArray* sink, bool* bOpen) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    sink->append(buffer, got);
  } else if (got == 0 || errno != EINTR) {
    // A pseudo-terminal whose other side has closed reports EIO, not 0.
    *bOpen = false;
  }
}

}  // namespace

CCliRunner::CCliRunner(const QByteArray& configHome, const QByteArray& dataHome) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const QByteArray text(*entry);
    const qsizetype equals = text.indexOf('=');
    // An entry without '=' or with nothing before it is skipped.
    if (equals > 0) {
      m_environment[text.left(equals)] = text.mid(equals + 1);
    }
  }
  m_environment.erase("PEMTAR_CODEPAGE");
  m_environment["XDG_CONFIG_HOME"] = configHome;
  m_environment["XDG_DATA_HOME"] = dataHome;
  m_environment["LANG"] = "C.UTF-8";
  m_environment["TZ"] = "UTC";
  // The progress bar's escape sequences depend on it.
  m_environment["TERM"] = "xterm";
}

void CCliRunner::SetEnvironment(const QByteArray& name, const QByteArray& value) {
  m_environment[name] = value;
}

// Strings and pointer arrays are all built before the fork, so the child has only system calls
// left to make. The caller keeps `outFd` and `errFd` and closes its own copies.
pid_t CCliRunner::Start(const std::vector<QByteArray>& arguments, int outFd, int errFd) const {
  std::vector<QByteArray> environment;
  for (const auto& [name, value] : m_environment) {
    environment.push_back(name + '=' + value);
  }
  std::vector<char*> argv{const_cast<char*>(PEMTAR_CLI)};
  for (const QByteArray& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.constData()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const QByteArray& entry : environment) {
    envp.push_back(const_cast<char*>(entry.constData()));
  }
  envp.push_back(nullptr);

  // A file in memory, so the child can take all of the input whenever it likes.
  const int input = memfd_create("input", MFD_CLOEXEC);
  // Writing leaves the offset at the end, and the child shares that offset, so without the rewind
  // it would find no input.
  if (input < 0 || write(input, m_input.constData(), m_input.size()) != m_input.size() ||
      lseek(input, 0, SEEK_SET) != 0) {
    throw std::runtime_error("no input file");
  }
  const pid_t child = fork();
  if (child == 0) {
    // The copies made by dup2 do not carry close-on-exec, so these three stay open in the program
    // while the originals close.
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    dup2(input, STDIN_FILENO);
    if (!m_workingFolder.isEmpty() && chdir(m_workingFolder.constData()) != 0) {
      _exit(126);
    }
    if (m_nFileSizeLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(m_nFileSizeLimit), static_cast<rlim_t>(m_nFileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (m_nDescriptorLimit > 0) {
      // The limit counts the program's own descriptors alone.
      close_range(3, ~0U, 0);
      const rlimit limit{static_cast<rlim_t>(m_nDescriptorLimit), static_cast<rlim_t>(m_nDescriptorLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // The mounts are made private first, so that unmounting /proc does not spread to the namespace
    // the test runs in. This precedes the change of user, which may take away the right to do it.
    if (m_bWithoutProc &&
        (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         umount2("/proc", MNT_DETACH) != 0)) {
      _exit(125);
    }
    // The user goes last: once root is given up, the groups can no longer be changed.
    if (m_bOtherUser && (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0)) {
      _exit(126);
    }
    execve(PEMTAR_CLI, argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    _exit(127);
  }
  close(input);
  return child;
}

SCliResult CCliRunner::Run(const std::vector<QByteArray>& arguments) const {
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = Start(arguments, outPipe[1], errPipe[1]);
  // While the parent holds a writing end, Wait would never see the end of that stream.
  close(outPipe[1]);
  close(errPipe[1]);
  return Wait(child, errPipe[0], outPipe[0]);
}

pid_t CCliRunner::StartOnTerminal(const std::vector<QByteArray>& arguments, int* terminal, int* out,
                                  bool bOutputStopped) const {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  int outPipe[2];
  if (slave < 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  // Stopped before the child exists, so not even its first write can slip through.
  if (bOutputStopped && tcflow(slave, TCOOFF) != 0) {
    throw std::runtime_error("cannot stop the terminal");
  }
  const pid_t child = Start(arguments, outPipe[1], slave);
  close(slave);
  close(outPipe[1]);
  *terminal = master;
  *out = outPipe[0];
  return child;
}

pid_t CCliRunner::StartWithPipes(const std::vector<QByteArray>& arguments, int* err, int* out) const {
  int errPipe[2];
  int outPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe");
  }
  const pid_t child = Start(arguments, outPipe[1], errPipe[1]);
  close(errPipe[1]);
  close(outPipe[1]);
  *err = errPipe[0];
  *out = outPipe[0];
  return child;
}

bool CCliRunner::SetOutputStopped(int terminal, bool bStopped) {
  // The flow of output is the child's side's: the master's own would stop
  // what is typed instead.
  const int slave = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  const bool bDone = tcflow(slave, bStopped ? TCOOFF : TCOON) == 0;
  close(slave);
  return bDone;
}

// Both streams are drained together before the child is reaped; reading one after the other could
// leave the child blocked on a full pipe.
SCliResult CCliRunner::Wait(pid_t child, int err, int out) {
  SCliResult result;
  bool bErrOpen = true;
  bool bOutOpen = true;
  while (bErrOpen || bOutOpen) {
    const short errEvents = bErrOpen ? POLLIN : 0;
    const short outEvents = bOutOpen ? POLLIN : 0;
    pollfd fds[2] = {{err, errEvents, 0}, {out, outEvents, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event leads to a read, since a hangup may come without POLLIN and only the read clears
    // the flag. The flag is tested too, because poll reports hangups even when no events are asked
    // for.
    if (bErrOpen && fds[0].revents != 0) ReadInto(err, &result.m_err, &bErrOpen);
    if (bOutOpen && fds[1].revents != 0) ReadInto(out, &result.m_out, &bOutOpen);
  }
  close(err);
  close(out);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 4 gives 4; an end by SIGKILL, signal 9, gives 137.
  result.m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
