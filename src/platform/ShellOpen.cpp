#include "platform/ShellOpen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <memory>

#include "platform/SystemTexts.h"

extern char** environ;

namespace {

constexpr int kWatchMilliseconds = 3000;
constexpr int kPollMilliseconds = 50;

}  // namespace

EOpenFailure OpenFailureOf(int waitStatus) {
  // xdg-open's status 3: no tool for the document's type was found.
  return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 3 ? EOpenFailure::NoProgram : EOpenFailure::Failed;
}

QString OpenFailedMessage(EOpenFailure failure, const QString& path) {
  const char* reason = SystemTexts::kOpenerFailed;
  if (failure == EOpenFailure::NotStarted) reason = SystemTexts::kOpenerNotStarted;
  if (failure == EOpenFailure::NoProgram) reason = SystemTexts::kNoProgramForHtml;
  return QString::fromUtf8(SystemTexts::kPageWrittenNotOpened) + QLatin1Char('\n') + QString::fromUtf8(reason) +
         QLatin1Char('\n') + path;
}

int StartXdgOpen(const QByteArray& fullPath, pid_t* child) {
  // Standard output may hold what a script reads, and a program started in
  // the foreground must not hold it open after we are gone.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // An argument vector, never a shell line: the path is data, whatever it holds.
  char program[] = "xdg-open";
  QByteArray argument = fullPath;
  char* argv[] = {program, argument.data(), nullptr};
  const int error = posix_spawnp(child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

void OpenWithDesktop(const QByteArray& fullPath, QObject* context, std::function<void(EOpenFailure)> onFailure) {
  pid_t child = 0;
  if (StartXdgOpen(fullPath, &child) != 0) {
    QTimer::singleShot(0, context, [onFailure] { onFailure(EOpenFailure::NotStarted); });
    return;
  }

  // Polled from the event loop, so the window never waits for it.
  auto* watch = new QTimer(context);
  auto waited = std::make_shared<int>(0);
  QObject::connect(watch, &QTimer::timeout, watch, [watch, waited, child, onFailure] {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    *waited += kPollMilliseconds;
    if (ended == 0 && *waited < kWatchMilliseconds) return;
    watch->deleteLater();
    // Still running: it has found a program, which now shows the page.
    if (ended != child || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return;
    onFailure(OpenFailureOf(status));
  });
  watch->start(kPollMilliseconds);
}
