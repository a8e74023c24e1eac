#include "platform/ShellOpen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <memory>

#include "platform/FileSystem.h"

extern char** environ;

namespace {

constexpr int kWatchMilliseconds = 3000;
constexpr int kPollMilliseconds = 50;

}  // namespace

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

void OpenWithDesktop(const QByteArray& fullPath, QObject* context, std::function<void(const QString&)> onFailure) {
  pid_t child = 0;
  const int error = StartXdgOpen(fullPath, &child);
  if (error != 0) {
    QTimer::singleShot(0, context, [onFailure, error] { onFailure(QStringLiteral("xdg-open: ") + SystemReason(error)); });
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
    onFailure(WIFEXITED(status) ? QStringLiteral("xdg-open ended with status %1").arg(WEXITSTATUS(status))
                                : QStringLiteral("xdg-open was ended by signal %1").arg(WTERMSIG(status)));
  });
  watch->start(kPollMilliseconds);
}
