/*
 * Checks how the program makes itself known to the bus: the activation file in the user's data
 * folder, its quoting, and when an installed file makes it needless. The first test starts the
 * program in this process, and the two after it call CActivationFile directly. The last one runs a
 * copy of the program as a process, lets it register itself and then has the bus start it for a
 * controller. All but the quoting test work on the same activation file, so they lay down, remove
 * or wait for its contents before they rely on it.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <csignal>

#include "AutomationTest.h"
#include "Controller.h"
#include "QtPrinters.h"
#include "app/ActivationFile.h"
#include "app/AutomationNames.h"
#include "app/PemtarApp.h"
#include "ui/PemtarDlg.h"
#include "ui/PemtarDlgLayout.h"

namespace {

const QString kBusName = QString::fromLatin1(AutomationNames::kBusName);

// A file that cannot be opened reads as empty, so a missing file simply fails the comparison with
// the expected contents.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The result of mkpath is not looked at, as a folder that could not be made shows when the file
// fails to open.
bool WriteAll(const QString& path, const QByteArray& contents) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// `exec` goes in as it is, so callers pass it already quoted and escaped.
QByteArray ServiceFile(const QByteArray& exec) {
  return "[D-BUS Service]\nName=Pemtar.Application\nExec=" + exec + "\n";
}

using RegistrationTest = AutomationTest;

TEST_F(RegistrationTest, NormalStartRefreshesTheActivationFileAndTakesNoName) {
  // A file that names another place, so that a refreshed file can be told from one left alone.
  ASSERT_TRUE(WriteAll(CActivationFile::Path(), ServiceFile("/where/it/was/pemtar -Automation")));
  QByteArray program("pemtar");
  char* argv[] = {program.data()};
  CPemtarApp app(1, argv);
  Run([&] { EXPECT_EQ(app.InitInstance(), 0); },
      [&] {
        ASSERT_TRUE(WaitUntil([&] { return app.MainWindow() && app.MainWindow()->isVisible(); }));
        // Read once and without polling: the file has to be written by the time the window shows.
        EXPECT_EQ(ReadAll(CActivationFile::Path()),
                  ServiceFile(QFile::encodeName(QCoreApplication::applicationFilePath()) + " -Automation"));
        EXPECT_EQ(NameOwner(kBusName), QString());
        OnMain([&] { app.MainWindow()->Controls().m_buttonExit->click(); });
        EXPECT_TRUE(WaitUntil([&] { return ProgramEnded(); }));
      });
}

TEST(ActivationFileTest, ExecQuotesWhatTheBusWouldSplit) {
  struct SCase {
    const char* m_program;
    const char* m_exec;
  };
  // Two layers are at work: quotes as a shell wants them, then every backslash doubled for the
  // file. The path /home/it's/pemtar becomes '/home/it'\''s/pemtar' by the first and
  // '/home/it'\\''s/pemtar' by the second; the literals here double each backslash once more. A
  // path with nothing to split or escape stays bare, letters outside ASCII included.
  const SCase cases[] = {
      {"/usr/bin/pemtar", "/usr/bin/pemtar -Automation"},
      {"/opt/Vexby 1.1/pemtar", "'/opt/Vexby 1.1/pemtar' -Automation"},
      // The shell's backslash, doubled for the file.
      {"/home/it's/pemtar", "'/home/it'\\\\''s/pemtar' -Automation"},
      {"/home/ユーザー/pemtar", "/home/ユーザー/pemtar -Automation"},
      // A backslash of the path itself, which the file would read as "\s".
      {"/opt/a\\sb/pemtar", "'/opt/a\\\\sb/pemtar' -Automation"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_program);
    EXPECT_EQ(CActivationFile::Contents(QString::fromUtf8(c.m_program)), ServiceFile(c.m_exec));
  }
}

// The bus reads the system's data folders as well as the user's. A user's
// file that says what the installed one says would only outlive a purge of
// the package, and then point the bus at a program that is gone.
TEST(ActivationFileTest, AnInstalledFileForTheSameProgramKeepsTheHomeFolderClean) {
  struct SCase {
    const char* m_name;
    const char* m_installedExec;  // none when null
    const char* m_userExec;       // none when null
    bool m_bUserFileAfter;
  };
  // What decides is whether the installed file names the program being registered. If it does, the
  // user's file is gone afterwards whatever it said before, even where it pointed to another
  // place; if not, the user's file is written.
  const SCase cases[] = {
      {"no installed file", nullptr, nullptr, true},
      {"installed for the same program", "/usr/bin/pemtar -Automation", nullptr, false},
      {"installed, and a copy left by an earlier start", "/usr/bin/pemtar -Automation", "/usr/bin/pemtar -Automation",
       false},
      {"installed, and a file for a program since moved", "/usr/bin/pemtar -Automation",
       "/where/it/was/pemtar -Automation", false},
      {"installed for another program", "/opt/other/pemtar -Automation", nullptr, true},
  };
  // Set but empty is not the same as unset, so both facts are kept for putting the variable back.
  const bool bDataDirsSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
  const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    // The row's fresh folder is the only system data folder, so a package installed on this
    // machine cannot change the outcome.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system.path()));
    // Otherwise a row would start with the user's file that the row before it left.
    QFile::remove(CActivationFile::Path());
    if (c.m_installedExec) {
      ASSERT_TRUE(WriteAll(CActivationFile::PathUnder(system.path()), ServiceFile(c.m_installedExec)));
    }
    if (c.m_userExec) {
      ASSERT_TRUE(WriteAll(CActivationFile::Path(), ServiceFile(c.m_userExec)));
    }

    // True is expected in each row, also where no user's file is to remain.
    EXPECT_TRUE(CActivationFile::Write(QStringLiteral("/usr/bin/pemtar")));
    if (c.m_bUserFileAfter)
      EXPECT_EQ(ReadAll(CActivationFile::Path()), ServiceFile("/usr/bin/pemtar -Automation"));
    else
      EXPECT_FALSE(QFileInfo::exists(CActivationFile::Path()));
  }
  if (bDataDirsSet)
    qputenv("XDG_DATA_DIRS", dataDirs);
  else
    qunsetenv("XDG_DATA_DIRS");
  QFile::remove(CActivationFile::Path());
}

using ActivationTest = AutomationTest;

// The program moved to a folder whose name needs quoting, started once as a
// user would, registers itself; the bus then starts it anew for each object.
TEST_F(ActivationTest, EachObjectIsServedByAnInstanceOfItsOwn) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A space, a backslash and an apostrophe in one path, so that both layers of quoting are put to
  // work by a real bus.
  const QString moved = folder.path() + QStringLiteral("/moved here\\sx/it's pemtar");
  QDir().mkpath(QFileInfo(moved).absolutePath());
  ASSERT_TRUE(QFile::copy(QStringLiteral(PEMTAR_PROGRAM), moved));

  // Filled on the script's thread and read only after Run has joined it, so it needs no lock.
  std::vector<qint64> started;
  // The program does not run in this process here. Run is still needed, as it processes the events
  // through which WaitUntil asks its condition.
  Run([] {},
      [&] {
        QProcess userStart;
        userStart.start(moved, {});
        ASSERT_TRUE(userStart.waitForStarted());
        const QByteArray expected =
            ServiceFile("'" + QFile::encodeName(folder.path()) + "/moved here\\\\sx/it'\\\\''s pemtar' -Automation");
        const bool registered = WaitUntil([&] { return ReadAll(CActivationFile::Path()) == expected; });
        // Ended before the result is asserted, so a failed registration leaves no process behind.
        userStart.terminate();
        userStart.waitForFinished();
        ASSERT_TRUE(registered) << ReadAll(CActivationFile::Path()).constData();

        CController controller;
        QStringList servers;
        // Each instance gives up the bus name once it has its object, so the second create finds
        // no owner and makes the bus start another process. That is why both objects can have the
        // same path.
        for (int i = 0; i < 2; ++i) {
          const QString created = controller.Ask(QStringLiteral("create"));
          SCOPED_TRACE(created.toStdString());
          const QString server = created.section(QLatin1Char(' '), 0, 0);
          EXPECT_EQ(created.section(QLatin1Char(' '), 1), QStringLiteral("/Pemtar/Application/1"));
          // An answer that is no number turns into 0, which the next line refuses.
          const qint64 pid = controller.Ask(QStringLiteral("pid ") + server).toLongLong();
          ASSERT_GT(pid, 0);
          started.push_back(pid);
          // Shows that the bus started the copy through the file it wrote, and not some other
          // pemtar.
          EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), moved);
          EXPECT_EQ(NameOwner(kBusName), QString());
          servers << server;
        }
        EXPECT_NE(servers.front(), servers.back());
        EXPECT_NE(started.front(), started.back());
        for (const QString& server : servers)
          EXPECT_EQ(controller.Ask(QStringLiteral("release %1 /Pemtar/Application/1").arg(server)),
                    QStringLiteral("released"));
      });
  // Their windows still show, and no user is there to close them.
  for (qint64 pid : started) {
    // The link is read again because the process may have ended and its number gone to another
    // program, which must not get the signal.
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == moved)
      ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
}

}  // namespace
