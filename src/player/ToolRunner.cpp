#include "player/ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

constexpr qsizetype kKeptOutput = 1 << 20;
constexpr qsizetype kKeptErrors = 4096;

void SetLimit(int resource, qint64 bytes) {
  if (bytes <= 0) return;
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  limit.rlim_max = static_cast<rlim_t>(bytes);
  ::setrlimit(resource, &limit);
}

void KeepOutput(QProcess& process, QByteArray* output, QByteArray* errors) {
  const QByteArray out = process.readAllStandardOutput();
  if (output->size() < kKeptOutput) output->append(out.left(kKeptOutput - output->size()));
  errors->append(process.readAllStandardError());
  if (errors->size() > kKeptErrors) errors->remove(0, errors->size() - kKeptErrors);
}

// Only what the tools need to run. Nothing names an audio server, a session
// or a home with settings in it: FluidSynth would otherwise start SDL's
// PulseAudio output and connect to its socket, and read ~/.fluidsynth as a
// list of commands. FFREPORT would have ffmpeg write a log wherever it says.
// Error texts stay in English, so that a full disk reads the same in every
// locale.
QProcessEnvironment ToolEnvironment() {
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  QProcessEnvironment environment;
  for (const QString& kept : {QStringLiteral("PATH"), QStringLiteral("LD_LIBRARY_PATH")}) {
    if (system.contains(kept)) environment.insert(kept, system.value(kept));
  }
  environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  return environment;
}

// What a tool started dies with it, however the tool ended. Its number
// names its group while anything of the group is left; once nothing is, a
// number so freshly free is not handed out again before the system has gone
// through all the others.
void KillGroup(qint64 pid) {
  if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
}

}  // namespace

QString SToolResult::Describe() const {
  QString last = QString::fromUtf8(m_errors).trimmed();
  last = last.mid(last.lastIndexOf(QLatin1Char('\n')) + 1);
  switch (m_nOutcome) {
    case eNotStarted:
      return QStringLiteral("could not be started") +
             (m_sStartError.isEmpty() ? QString() : QStringLiteral(": ") + m_sStartError);
    case eCrashed:
      return QStringLiteral("crashed or hit a limit");
    case eTimedOut:
      return QStringLiteral("took too long");
    case eCancelled:
      return QStringLiteral("cancelled");
    default:
      return QStringLiteral("failed (%1)%2")
          .arg(m_nExitCode)
          .arg(last.isEmpty() ? QString() : QStringLiteral(": ") + last);
  }
}

SToolResult CToolRunner::Run(const QString& program, const QStringList& arguments, const SToolLimits& limits,
                             const std::vector<int>& passedFds, const std::atomic<bool>* cancel) {
  SToolResult result;
  QProcess process;
  process.setProcessEnvironment(ToolEnvironment());
  process.setStandardInputFile(QProcess::nullDevice());
  const qint64 memory = limits.m_nMemoryBytes;
  const qint64 fileBytes = limits.m_nFileBytes;
  const std::vector<int> fds = passedFds;
  // Runs in the child between fork and exec: only async-signal-safe calls.
  process.setChildProcessModifier([memory, fileBytes, &fds]() {
    // A group of its own, so that whatever the tool starts is killed with it.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program ignores SIGXFSZ to report its own writes; a tool past its
    // file-size limit should stop there, not write on and fail later.
    struct sigaction fileSize = {};
    fileSize.sa_handler = SIG_DFL;
    ::sigaction(SIGXFSZ, &fileSize, nullptr);
    SetLimit(RLIMIT_AS, memory);
    SetLimit(RLIMIT_FSIZE, fileBytes);
    struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    for (int fd : fds) ::fcntl(fd, F_SETFD, 0);
  });
  process.start(program, arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) {
    result.m_sStartError = process.errorString();
    return result;
  }
  const qint64 pid = process.processId();

  QDeadlineTimer deadline(limits.m_nMilliseconds);
  while (process.state() != QProcess::NotRunning) {
    if (process.waitForFinished(50)) break;
    KeepOutput(process, &result.m_output, &result.m_errors);
    const bool cancelled = cancel && cancel->load();
    if (cancelled || deadline.hasExpired()) {
      KillGroup(pid);
      process.kill();
      process.waitForFinished(-1);
      KeepOutput(process, &result.m_output, &result.m_errors);
      result.m_nOutcome = cancelled ? SToolResult::eCancelled : SToolResult::eTimedOut;
      return result;
    }
  }
  KeepOutput(process, &result.m_output, &result.m_errors);
  KillGroup(pid);
  if (process.exitStatus() == QProcess::CrashExit) {
    result.m_nOutcome = SToolResult::eCrashed;
  } else {
    result.m_nOutcome = SToolResult::eExited;
    result.m_nExitCode = process.exitCode();
  }
  return result;
}
