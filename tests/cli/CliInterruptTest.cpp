#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "CliTest.h"

namespace {

constexpr char kStatus[] = "HTMLファイルを作成しています・・・";
constexpr char kStopped[] = "Vexbyより: 中断しました。\r\n";
const QByteArray kPreviousPage = "<HTML>the previous page</HTML>\r\n";

// Where each of the child's threads sleeps: the page is opened on a thread
// of its own.
QByteArrayList WaitChannels(pid_t pid) {
  QByteArrayList channels;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task) + QStringLiteral("/wchan"));
    if (file.open(QIODevice::ReadOnly)) channels.push_back(file.readAll());
  }
  return channels;
}

bool SleepsNowIn(pid_t pid, const char* channel) {
  for (const QByteArray& each : WaitChannels(pid)) {
    if (each.startsWith(channel)) return true;
  }
  return false;
}

// The child has ended, though it is not reaped yet.
bool Ended(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return true;
  const QByteArray stat = file.readAll();
  const qsizetype name = stat.lastIndexOf(')');
  return name < 0 || stat.mid(name + 2, 1) == "Z";
}

// Waits until the child sleeps in the kernel function `channel`: in
// "request_wait_answer" for a stopped FUSE server, in "wait_woken" for a
// stopped terminal. False at once if the child ends instead.
bool SleepsIn(pid_t child, const char* channel) {
  return WaitFor([&] { return Ended(child) || SleepsNowIn(child, channel); }) && !Ended(child);
}

// A bindfs view of a folder, served by a child process that the test can
// stop: whoever touches the view then waits, in the kernel, until it goes on.
class CFuseView {
 public:
  CFuseView(const QByteArray& folder, const QByteArray& view) : m_view(view) {
    m_server = fork();
    if (m_server == 0) {
      execlp("bindfs", "bindfs", "-f", folder.constData(), view.constData(), static_cast<char*>(nullptr));
      _exit(127);
    }
    struct stat outer {};
    stat(folder.constData(), &outer);
    m_bMounted = WaitFor([&] {
                   struct stat inner {};
                   int status = 0;
                   if (waitpid(m_server, &status, WNOHANG) == m_server) return true;
                   return stat(view.constData(), &inner) == 0 && inner.st_dev != outer.st_dev;
                 }) &&
                 kill(m_server, 0) == 0;
  }
  ~CFuseView() {
    Continue();
    const pid_t unmount = fork();
    if (unmount == 0) {
      execlp("fusermount3", "fusermount3", "-u", "-z", m_view.constData(), static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(unmount, nullptr, 0);
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
  }
  bool Mounted() const { return m_bMounted; }
  void Stop() { kill(m_server, SIGSTOP); }
  void Continue() { kill(m_server, SIGCONT); }

 private:
  QByteArray m_view;
  pid_t m_server = -1;
  bool m_bMounted = false;
};

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  const bool bWritten = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  return bWritten;
}

// A mount namespace of this process's own, whose mounts reach no other. A
// user other than root gets a user namespace with it, as root of which
// bindfs may mount.
bool EnterOwnMountNamespace(std::string* why) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    *why = std::string("unshare: ") + strerror(errno);
    return false;
  }
  if (uid != 0 && !(WriteProcFile("/proc/self/setgroups", "deny") &&
                    WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                    WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))) {
    *why = std::string("the user namespace's maps: ") + strerror(errno);
    return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("private mounts: ") + strerror(errno);
    return false;
  }
  return true;
}

constexpr int kChildSkipped = 77;

// Runs `body` in a child of the test that has a mount namespace of its own.
// A desktop's daemons (GVfs probes every new mount) then never see the view,
// so none of them touches it while its server is stopped and holds a lock
// the program would wait on instead. The child's failures are printed as
// they happen; its exit status carries them to the test.
void InOwnMountNamespace(const std::function<void()>& body) {
  int reason[2];
  ASSERT_EQ(pipe2(reason, O_CLOEXEC), 0);
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reason[0]);
    std::string why;
    if (!EnterOwnMountNamespace(&why)) {
      (void)!write(reason[1], why.data(), why.size());
      _exit(kChildSkipped);
    }
    body();
    const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).skipped()) {
        (void)!write(reason[1], result.GetTestPartResult(i).message(), strlen(result.GetTestPartResult(i).message()));
      }
    }
    fflush(stdout);
    fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : ::testing::Test::IsSkipped() ? kChildSkipped : 0);
  }
  close(reason[1]);
  std::string why;
  char buffer[256];
  for (ssize_t got; (got = read(reason[0], buffer, sizeof buffer)) > 0;) why.append(buffer, got);
  close(reason[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildSkipped) GTEST_SKIP() << why;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's failures are printed above";
}

// Whether the child has its own handler for SIGINT, as the program sets
// once it starts.
bool CatchesStopSignals(pid_t pid) {
  QFile file(QStringLiteral("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return true;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1;
  return true;
}

bool HasTemporaryFile(const QByteArray& folder) {
  DIR* dir = opendir(folder.constData());
  bool found = false;
  while (const dirent* entry = dir ? readdir(dir) : nullptr)
    found = found || QByteArray(entry->d_name).startsWith(".pemtar-");
  if (dir) closedir(dir);
  return found;
}

}  // namespace

TEST_F(CliTest, ProgressBarIsDrawnOnATerminalUnlessQuiet) {
  for (int i = 0; i < 3; ++i) MakeFile("in/photo" + QByteArray::number(i) + ".jpg");
  const QByteArray page = Path("page.htm");
  struct SCase {
    std::vector<QByteArray> m_arguments;
    bool m_bBar;
  };
  for (const SCase& c : {SCase{{}, true}, SCase{{"-q"}, false}}) {
    SCOPED_TRACE(c.m_bBar ? "bar" : "quiet");
    std::vector<QByteArray> arguments = c.m_arguments;
    arguments.insert(arguments.end(), {"-o", page, Path("in")});
    int terminal = -1;
    int out = -1;
    const pid_t child = m_runner.StartOnTerminal(arguments, &terminal, &out);
    const SCliResult result = CCliRunner::Wait(child, terminal, out);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_out, page + '\n');
    if (c.m_bBar) {
      // One form of the figure from the start, and the job done ends at
      // 100% on a line of its own (the terminal ends it with CR LF): the
      // writer's last figure is short of it.
      EXPECT_TRUE(result.m_err.contains(QByteArray(kStatus) + " [--------------------] 0%"))
          << result.m_err.constData();
      EXPECT_FALSE(result.m_err.contains(" 0 %")) << result.m_err.constData();
      EXPECT_TRUE(result.m_err.contains("[######--------------] 33%")) << result.m_err.constData();
      EXPECT_TRUE(result.m_err.endsWith("\x1b[K" + QByteArray(kStatus) + " [####################] 100%\r\n"))
          << result.m_err.constData();
      EXPECT_EQ(result.m_err.count('\n'), 1);
    } else {
      EXPECT_EQ(result.m_err, "");
    }
  }
}

namespace {

struct SSignal {
  const char* m_name;
  int m_signal;
};

const SSignal kStopSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

}  // namespace

// A stop signal while the page is written, on a file system without unnamed
// temporary files: the job ends by the signal, the previous page stays and
// the hidden temporary file goes. The child is walked to that point between
// two gates, the view's server and the terminal, each closed before the
// other opens, so no moment depends on how fast anything runs: it ends up
// waiting in a write into the view with its temporary file there.
TEST_F(CliTest, AStopSignalWhileWritingLeavesThePreviousPage) {
  InOwnMountNamespace([&] {
    // Long names make a page of some hundred writes out of a few hundred files.
    const QByteArray deep = QByteArray(200, 'd') + '/' + QByteArray(200, 'e') + '/' + QByteArray(200, 'f');
    for (int file = 0; file < 300; ++file)
      MakeFile("in/" + deep + "/" + QByteArray(200, 'p') + QByteArray::number(file) + ".jpg");
    MakeFolder("disk");
    MakeFolder("view");
    const CFuseView view(Path("disk"), Path("view"));
    if (!view.Mounted()) GTEST_SKIP() << "no FUSE mount here (bindfs, /dev/fuse)";
    CFuseView& server = const_cast<CFuseView&>(view);
    for (const SSignal& row : kStopSignals) {
      SCOPED_TRACE(row.m_name);
      WriteFile(Path("disk/page.htm"), kPreviousPage);
      ASSERT_FALSE(HasTemporaryFile(Path("disk")));
      server.Stop();
      int terminal = -1;
      int out = -1;
      const pid_t child = m_runner.StartOnTerminal(
          {"--all", "--subfolders", "--links", "absolute", "--names", "path", "-o", Path("view/page.htm"), Path("in")},
          &terminal, &out);
      auto giveUp = [&] {
        CCliRunner::SetOutputStopped(terminal, false);
        server.Continue();
        kill(child, SIGKILL);
        return CCliRunner::Wait(child, terminal, out).m_err.toStdString();
      };
      // The first touch of the view waits; from there the terminal shows
      // progress only after something was written, so the temporary file is
      // there by the second line at the latest.
      ASSERT_TRUE(SleepsIn(child, "request_wait_answer")) << giveUp();
      for (int step = 0; !HasTemporaryFile(Path("disk")); ++step) {
        ASSERT_LT(step, 4) << giveUp();
        ASSERT_TRUE(CCliRunner::SetOutputStopped(terminal, true)) << giveUp();
        server.Continue();
        ASSERT_TRUE(SleepsIn(child, "wait_woken")) << giveUp();
        server.Stop();
        ASSERT_TRUE(CCliRunner::SetOutputStopped(terminal, false)) << giveUp();
        ASSERT_TRUE(SleepsIn(child, "request_wait_answer")) << giveUp();
      }
      ASSERT_EQ(ReadFile(Path("disk/page.htm")), kPreviousPage) << "the page was complete before the signal";
      ASSERT_EQ(kill(child, row.m_signal), 0);
      server.Continue();
      const SCliResult result = CCliRunner::Wait(child, terminal, out);
      EXPECT_EQ(result.m_nStatus, 128 + row.m_signal);
      EXPECT_EQ(result.m_out, "");
      EXPECT_EQ(result.m_err.count(kStopped), row.m_signal == SIGINT ? 1 : 0) << result.m_err.constData();
      EXPECT_EQ(ReadFile(Path("disk/page.htm")), kPreviousPage);
      EXPECT_FALSE(HasTemporaryFile(Path("disk")));
    }
  });
}

// Ctrl-C before anything is written: while a dropped folder is scanned, and
// while the page is built. Nothing is written, and the previous page stays.
TEST_F(CliTest, CtrlCWhileScanningOrBuildingWritesNothing) {
  InOwnMountNamespace([&] {
    for (int file = 0; file < 3000; ++file)
      MakeFile("in/d" + QByteArray::number(file % 10) + "/f" + QByteArray::number(file) + ".jpg");
    MakeFolder("disk");
    MakeFolder("view");
    WriteFile(Path("page.htm"), kPreviousPage);
    {
      // The terminal is stopped from the start: the first line the program
      // draws is the builder's, and it waits there however fast it builds.
      SCOPED_TRACE("building");
      int terminal = -1;
      int out = -1;
      const pid_t child = m_runner.StartOnTerminal({"--all", "--subfolders", "-o", Path("page.htm"), Path("in")},
                                                   &terminal, &out, true);
      const bool bWaits = SleepsIn(child, "wait_woken");
      if (bWaits) {
        EXPECT_EQ(kill(child, SIGINT), 0);
      }
      ASSERT_TRUE(CCliRunner::SetOutputStopped(terminal, false));
      const SCliResult result = CCliRunner::Wait(child, terminal, out);
      ASSERT_TRUE(bWaits) << result.m_err.constData();
      EXPECT_EQ(result.m_nStatus, 130);
      EXPECT_EQ(result.m_out, "");
      EXPECT_EQ(result.m_err.count(kStopped), 1) << result.m_err.constData();
      EXPECT_EQ(ReadFile(Path("page.htm")), kPreviousPage);
    }
    const CFuseView view(Path("in"), Path("view"));
    if (!view.Mounted()) GTEST_SKIP() << "no FUSE mount here (bindfs, /dev/fuse)";
    {
      SCOPED_TRACE("scanning");
      CFuseView& server = const_cast<CFuseView&>(view);
      server.Stop();
      int terminal = -1;
      int out = -1;
      const pid_t child =
          m_runner.StartOnTerminal({"--all", "--subfolders", "-o", Path("page.htm"), Path("view")}, &terminal, &out);
      ASSERT_TRUE(WaitFor([&] { return SleepsNowIn(child, "request_wait_answer"); }));
      ASSERT_EQ(kill(child, SIGINT), 0);
      server.Continue();
      const SCliResult result = CCliRunner::Wait(child, terminal, out);
      EXPECT_EQ(result.m_nStatus, 130);
      EXPECT_EQ(result.m_err.count(kStopped), 1) << result.m_err.constData();
      EXPECT_EQ(ReadFile(Path("page.htm")), kPreviousPage);
    }
  });
}

// A page written into a pipe waits for a reader; the first Ctrl-C ends that.
TEST_F(CliTest, CtrlCEndsTheWaitForAPipesReader) {
  MakeFile("in/a.jpg");
  const QByteArray pipe = Path("page.fifo");
  ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
  int terminal = -1;
  int out = -1;
  const pid_t child = m_runner.StartOnTerminal({"--all", "-o", pipe, Path("in")}, &terminal, &out);
  ASSERT_TRUE(WaitFor([&] { return SleepsNowIn(child, "wait_for_partner") || SleepsNowIn(child, "fifo_open"); }))
      << WaitChannels(child).join(' ').constData();
  ASSERT_EQ(kill(child, SIGINT), 0);
  const SCliResult result = CCliRunner::Wait(child, terminal, out);
  EXPECT_EQ(result.m_nStatus, 130);
  EXPECT_EQ(result.m_err.count(kStopped), 1) << result.m_err.constData();
}


// SIGKILL or SIGINT at any moment of a run that writes a set of 30 pages,
// once the program is running, up to its end, where the set is named: every page of the set
// stands from one run, the previous one or the new one. After SIGINT the
// status says which: 0 with the new set in place, 130 and the stop's message
// with the previous one.
TEST_F(CliTest, AStopAtAnyMomentLeavesTheSetOfOneRun) {
  for (int file = 0; file < 3000; ++file) MakeFile("in/f" + QByteArray::number(file) + ".txt");
  const QByteArray page = Path("out/index.htm");
  const auto arguments = [&](const QByteArray& title) {
    return std::vector<QByteArray>{"-q", "--all", "--per-page", "100", "-t", title, "-o", page, Path("in")};
  };
  // How long a run takes once it has its handlers, only to spread the
  // signals over it: nothing here is held to a time.
  int err = -1;
  int out = -1;
  const pid_t first = m_runner.StartWithPipes(arguments("run 0"), &err, &out);
  WaitFor([&] { return CatchesStopSignals(first); });
  const auto running = std::chrono::steady_clock::now();
  ASSERT_EQ(CCliRunner::Wait(first, err, out).m_nStatus, 0);
  const auto whole = std::chrono::steady_clock::now() - running;
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> moment(0.0, 1.05);
  QByteArray standing = "run 0";
  for (int round = 1; round <= 40; ++round) {
    const int signal = round % 2 ? SIGKILL : SIGINT;
    const QByteArray title = "run " + QByteArray::number(round);
    SCOPED_TRACE(title.constData());
    const pid_t child = m_runner.StartWithPipes(arguments(title), &err, &out);
    // Before its handlers are in place the program is not running yet.
    WaitFor([&] { return CatchesStopSignals(child); });
    std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(whole * moment(random)));
    kill(child, signal);
    const SCliResult result = CCliRunner::Wait(child, err, out);
    const QByteArrayList titles = TitlesOfSet(page);
    ASSERT_EQ(titles.size(), 30) << titles.join(", ").constData();
    EXPECT_EQ(titles.count(titles.front()), 30) << titles.join(", ").constData();
    const bool bNew = titles.front() == title;
    EXPECT_TRUE(bNew || titles.front() == standing) << titles.front().constData();
    if (signal == SIGINT) {
      EXPECT_EQ(result.m_nStatus, bNew ? 0 : 130) << result.m_err.constData();
      EXPECT_EQ(result.m_err.contains("中断しました。"), !bNew) << result.m_err.constData();
    } else {
      EXPECT_EQ(result.m_nStatus, bNew ? result.m_nStatus : 128 + SIGKILL);
    }
    standing = titles.front();
  }
}
