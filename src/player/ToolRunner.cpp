#include "player/ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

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

}  // namespace

QString SToolResult::Describe() const {
  QString last = QString::fromUtf8(m_errors).trimmed();
  last = last.mid(last.lastIndexOf(QLatin1Char('\n')) + 1);
  switch (m_nOutcome) {
    case eNotStarted:
      return QStringLiteral("could not be started");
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
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // FFREPORT would have ffmpeg write a log file wherever the variable says.
  environment.remove(QStringLiteral("FFREPORT"));
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  const qint64 memory = limits.m_nMemoryBytes;
  const qint64 fileBytes = limits.m_nFileBytes;
  const std::vector<int> fds = passedFds;
  // Runs in the child between fork and exec: only async-signal-safe calls.
  process.setChildProcessModifier([memory, fileBytes, &fds]() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    SetLimit(RLIMIT_AS, memory);
    SetLimit(RLIMIT_FSIZE, fileBytes);
    struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    for (int fd : fds) ::fcntl(fd, F_SETFD, 0);
  });
  process.start(program, arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted(-1)) return result;

  QDeadlineTimer deadline(limits.m_nMilliseconds);
  while (process.state() != QProcess::NotRunning) {
    if (process.waitForFinished(50)) break;
    KeepOutput(process, &result.m_output, &result.m_errors);
    const bool cancelled = cancel && cancel->load();
    if (cancelled || deadline.hasExpired()) {
      process.kill();
      process.waitForFinished(-1);
      KeepOutput(process, &result.m_output, &result.m_errors);
      result.m_nOutcome = cancelled ? SToolResult::eCancelled : SToolResult::eTimedOut;
      return result;
    }
  }
  KeepOutput(process, &result.m_output, &result.m_errors);
  if (process.exitStatus() == QProcess::CrashExit) {
    result.m_nOutcome = SToolResult::eCrashed;
  } else {
    result.m_nOutcome = SToolResult::eExited;
    result.m_nExitCode = process.exitCode();
  }
  return result;
}
