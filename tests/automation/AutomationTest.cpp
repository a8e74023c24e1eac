#include "AutomationTest.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/Profile.h"

namespace {

// Long enough for a slow machine under sanitizers.
constexpr int kWaitMs = 30000;

// Ends what a failed script left open: closes the windows again and again
// until the program has returned, and in the end stops every event loop, as a
// window that a controller still holds only hides.
void CloseWindowsUntilEnded(std::shared_ptr<std::atomic<bool>> ended, int round = 0) {
  if (*ended) return;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog && dialog->isVisible()) dialog->reject();
  }
  if (round == 50) QCoreApplication::exit(1);
  QTimer::singleShot(100, qApp, [ended, round] { CloseWindowsUntilEnded(ended, round + 1); });
}

}  // namespace

void AutomationTest::SetUp() {
  // Tests of one process share its profile when run together; the tests tick
  // this box and look for it afterwards.
  CProfileStore profile;
  profile.WriteFlag("m_bEx_gif", 0);
  profile.Sync();
}

void AutomationTest::Run(const std::function<void()>& program, const std::function<void()>& script) {
  // A new flag for each run: a rescue still queued from an earlier run must
  // not take this run's program for its own.
  m_bProgramEnded = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> scriptEnded{false};
  std::thread scriptThread([&] {
    script();
    scriptEnded = true;
    // Also wakes the Qt thread if it already waits for the script.
    std::shared_ptr<std::atomic<bool>> programEnded = m_bProgramEnded;
    QMetaObject::invokeMethod(
        qApp, [programEnded] { CloseWindowsUntilEnded(programEnded); }, Qt::QueuedConnection);
  });
  program();
  *m_bProgramEnded = true;
  while (!scriptEnded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  scriptThread.join();
}

void AutomationTest::OnMain(const std::function<void()>& work) {
  QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

bool AutomationTest::WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    bool holds = false;
    OnMain([&] { holds = condition(); });
    if (holds) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

SCommandResult AutomationTest::Gdbus(const QStringList& arguments) {
  QProcess gdbus;
  gdbus.start(QStringLiteral("gdbus"), arguments);
  SCommandResult result;
  if (!gdbus.waitForFinished(kWaitMs)) {
    gdbus.kill();
    gdbus.waitForFinished();
    result.m_error = QStringLiteral("gdbus did not finish: ") + gdbus.errorString();
    return result;
  }
  result.m_nExitCode = gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1;
  result.m_output = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
  result.m_error = QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
  return result;
}

SCommandResult AutomationTest::CallMethod(const QString& destination, const QString& path, const QString& method,
                                          const QStringList& arguments) {
  return Gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), destination,
                           QStringLiteral("--object-path"), path, QStringLiteral("--method"), method} +
               arguments);
}

QString AutomationTest::NameOwner(const QString& name) {
  const SCommandResult result =
      CallMethod(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.GetNameOwner"), {name});
  if (result.m_nExitCode != 0) return QString();
  // gdbus prints the reply as a tuple: (':1.4',)
  return result.m_output.section(QLatin1Char('\''), 1, 1);
}

QString AutomationTest::OwnName() { return QDBusConnection::sessionBus().baseService(); }
