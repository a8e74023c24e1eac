#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

// The result of one run of a command-line tool.
struct SCommandResult {
  int m_nExitCode = -1;
  QString m_output;
  QString m_error;
};

// A fixture for tests in which the program serves controllers on the test's
// own session bus. The program runs on the Qt thread; the test's script runs
// on a thread of its own, so that it may wait for a controller while the Qt
// thread answers that controller.
class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Returns once both have ended. A script that gives up early leaves the
  // program to be ended here: its windows are closed. Assertions on the
  // script's thread do not see a SCOPED_TRACE of this one.
  void Run(const std::function<void()>& program, const std::function<void()>& script);
  bool ProgramEnded() const { return *m_bProgramEnded; }

  // For scripts: runs `work` on the Qt thread and waits for it.
  static void OnMain(const std::function<void()>& work);
  // For scripts: asks `condition` on the Qt thread until it holds.
  static bool WaitUntil(const std::function<bool()>& condition);

  static SCommandResult Gdbus(const QStringList& arguments);
  static SCommandResult CallMethod(const QString& destination, const QString& path, const QString& method,
                                   const QStringList& arguments = {});
  // The unique name that owns `name` on the bus, or empty.
  static QString NameOwner(const QString& name);
  // The unique name of this process's own connection.
  static QString OwnName();

 private:
  std::shared_ptr<std::atomic<bool>> m_bProgramEnded;
};
