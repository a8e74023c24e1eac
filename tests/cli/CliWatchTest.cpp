#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include "CliTest.h"

namespace {

// A watch running in the background, whose standard error is read as it
// comes.
class CWatchRun {
 public:
  CWatchRun(const CCliRunner& runner, const std::vector<QByteArray>& arguments) {
    m_child = runner.StartWithPipes(arguments, &m_err, &m_out);
    fcntl(m_err, F_SETFL, O_NONBLOCK);
  }
  ~CWatchRun() {
    if (m_child > 0) Stop(SIGKILL);
  }

  pid_t Pid() const { return m_child; }
  const QByteArray& Err() {
    Drain();
    return m_text;
  }
  int Count(const QByteArray& part) { return static_cast<int>(Err().count(part)); }
  // Waits for the `n`th line that holds `part`.
  bool WaitForLine(const QByteArray& part, int n = 1) {
    return WaitFor([&] { return Count(part) >= n || Ended(); });
  }
  bool Ended() const { return kill(m_child, 0) != 0 || Zombie(); }
  SCliResult Stop(int signal) {
    kill(m_child, signal);
    SCliResult result = CCliRunner::Wait(m_child, m_err, m_out);
    result.m_err = m_text + result.m_err;
    m_child = -1;
    return result;
  }
  SCliResult Finish() {
    SCliResult result = CCliRunner::Wait(m_child, m_err, m_out);
    result.m_err = m_text + result.m_err;
    m_child = -1;
    return result;
  }

 private:
  void Drain() {
    char buffer[4096];
    ssize_t length;
    while ((length = read(m_err, buffer, sizeof buffer)) > 0) m_text.append(buffer, length);
  }
  bool Zombie() const {
    QFile file(QStringLiteral("/proc/%1/stat").arg(m_child));
    if (!file.open(QIODevice::ReadOnly)) return true;
    const QByteArray stat = file.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
  }

  pid_t m_child = -1;
  int m_err = -1;
  int m_out = -1;
  QByteArray m_text;
};

class CliWatchTest : public CliTest {
 protected:
  CliWatchTest() {
    MakeFolder("run");
    chmod(Path("run").constData(), 0700);
    m_runner.SetEnvironment("XDG_RUNTIME_DIR", Path("run"));
  }

  std::vector<QByteArray> Arguments(const QByteArray& page, std::vector<QByteArray> more) const {
    std::vector<QByteArray> arguments{"--no-config", "--watch",    "--all", "--subfolders",
                                      "--size",      "--codepage", "utf-8", "-o", page};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }
  bool PageHas(const QByteArray& page, const QByteArray& text) const { return ReadFile(page).contains(text); }
};

void Append(const QByteArray& path, const QByteArray& text) {
  QFile file(QFile::decodeName(path));
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(text);
}

}  // namespace

// Each kind of change, one after another, each shown by the page and told
// by its line; a stop signal while the watch waits then ends it with 0.
TEST_F(CliWatchTest, EachChangeIsOnThePage) {
  MakeFile("tree/a.mp3", 10);
  MakeFile("tree/b.mp3", 10);
  const QByteArray page = Path("pages/index.htm");
  CWatchRun watch(m_runner, Arguments(page, {Path("tree")}));
  ASSERT_TRUE(watch.WaitForLine("watching 1 folder for changes: " + page)) << watch.Err().constData();
  ASSERT_TRUE(PageHas(page, "a.mp3"));

  struct SStep {
    const char* m_name;
    std::function<void()> m_change;
    std::vector<const char*> m_shown;
    std::vector<const char*> m_gone;
    const char* m_told;
  };
  const SStep steps[] = {
      {"file added", [&] { MakeFile("tree/new.mp3", 5); }, {"new.mp3"}, {}, "(1 added)"},
      {"file changed", [&] { Append(Path("tree/b.mp3"), QByteArray(20470, 'x')); }, {"サイズ：21k"}, {}, "(1 changed)"},
      {"file renamed",
       [&] { rename(Path("tree/new.mp3").constData(), Path("tree/renamed.mp3").constData()); },
       {"renamed.mp3"},
       {"new.mp3"},
       "(1 renamed)"},
      {"file removed", [&] { unlink(Path("tree/a.mp3").constData()); }, {}, {"a.mp3"}, "(1 removed)"},
      {"folder added", [&] { MakeFile("tree/sub/x.mp3"); }, {"sub/x.mp3"}, {}, "folder added"},
      {"file in the new folder", [&] { MakeFile("tree/sub/y.mp3"); }, {"sub/y.mp3"}, {}, "(1 added)"},
      {"folder removed",
       [&] {
         unlink(Path("tree/sub/x.mp3").constData());
         unlink(Path("tree/sub/y.mp3").constData());
         rmdir(Path("tree/sub").constData());
       },
       {"renamed.mp3"},
       {"sub/"},
       "1 folder removed)"},
  };
  int updates = 0;
  for (const SStep& step : steps) {
    SCOPED_TRACE(step.m_name);
    step.m_change();
    ++updates;
    ASSERT_TRUE(watch.WaitForLine("updated in ", updates)) << watch.Err().constData();
    for (const char* shown : step.m_shown) EXPECT_TRUE(PageHas(page, shown)) << shown;
    for (const char* gone : step.m_gone) EXPECT_FALSE(PageHas(page, gone)) << gone;
    const QByteArray last = watch.Err().trimmed().split('\n').last();
    EXPECT_TRUE(last.contains(step.m_told)) << last.constData();
    EXPECT_TRUE(last.endsWith(": " + page)) << last.constData();
  }
  const SCliResult result = watch.Stop(SIGINT);
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_TRUE(result.m_err.contains("stopped watching")) << result.m_err.constData();
  EXPECT_TRUE(ReadFile(page).trimmed().endsWith("</HTML>"));
  EXPECT_EQ(result.m_out, page + '\n');
}

// A card reader's copy is one update, or a few, with every file on the page
// once it ends.
TEST_F(CliWatchTest, BurstIsFewUpdates) {
  MakeFolder("tree");
  const QByteArray page = Path("index.htm");
  CWatchRun watch(m_runner, Arguments(page, {Path("tree")}));
  ASSERT_TRUE(watch.WaitForLine("watching"));
  for (int i = 0; i < 400; ++i) {
    MakeFile("tree/photo" + QByteArray::number(i) + ".jpg", 100);
    std::this_thread::sleep_for(std::chrono::microseconds(2500));
  }
  ASSERT_TRUE(WaitFor([&] { return PageHas(page, "photo399.jpg"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LE(watch.Count("updated in "), 3) << watch.Err().constData();
  EXPECT_GE(watch.Count("updated in "), 1);
}

// A file still open for writing holds the update back until it is closed,
// so the page never shows it half made.
TEST_F(CliWatchTest, FileStillWrittenIsWaitedFor) {
  MakeFile("tree/a.mp3");
  const QByteArray page = Path("index.htm");
  CWatchRun watch(m_runner, Arguments(page, {Path("tree")}));
  ASSERT_TRUE(watch.WaitForLine("watching"));
  const int fd = open(Path("tree/growing.mp3").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, QByteArray(1024, 'a').constData(), 1024), 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(write(fd, QByteArray(20480, 'b').constData(), 20480), 20480);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(watch.Count("updated in "), 0) << watch.Err().constData();
  EXPECT_FALSE(PageHas(page, "growing.mp3"));
  close(fd);
  ASSERT_TRUE(watch.WaitForLine("updated in ")) << watch.Err().constData();
  EXPECT_TRUE(PageHas(page, "growing.mp3"));
  EXPECT_TRUE(PageHas(page, "サイズ：22k")) << ReadFile(page).constData();
}

// The page written into a watched folder, with its companion folder beside
// it filled by a set of pages and the viewer's files, wakes nothing: after
// each page the watch sleeps until a file of the user's changes.
TEST_F(CliWatchTest, OwnWritesDoNotWakeTheWatch) {
  for (int i = 0; i < 250; ++i) MakeFile("tree/song" + QByteArray::number(i) + ".mp3");
  // A folder changed within the clock's slack of the first scan is read
  // again, as a change may have come between its listing and its watch: let
  // the folder's time fall behind first, so only the program's own writes
  // could wake the watch.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const QByteArray page = Path("tree/index.htm");
  CWatchRun watch(m_runner, Arguments(page, {"--viewer", "--per-page", "100", Path("tree")}));
  ASSERT_TRUE(watch.WaitForLine("watching 1 folder")) << watch.Err().constData();
  ASSERT_TRUE(Exists("tree/index_files/index.htm.page-3.g1.htm"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(watch.Count("updated in "), 0) << watch.Err().constData();
  MakeFile("tree/song250.mp3");
  ASSERT_TRUE(watch.WaitForLine("updated in ")) << watch.Err().constData();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(watch.Count("updated in "), 1) << watch.Err().constData();
  EXPECT_TRUE(watch.Err().contains("(1 added)")) << watch.Err().constData();
  EXPECT_EQ(watch.Stop(SIGTERM).m_nStatus, 0);
}

// One page, one watch: a second says so and ends without writing.
TEST_F(CliWatchTest, SecondWatcherIsRefused) {
  MakeFile("tree/a.mp3");
  const QByteArray page = Path("index.htm");
  CWatchRun first(m_runner, Arguments(page, {Path("tree")}));
  ASSERT_TRUE(first.WaitForLine("watching"));
  // The same page by another path.
  const SCliResult second = Run(Arguments(Path("tree/../index.htm"), {"-q", Path("tree")}));
  EXPECT_EQ(second.m_nStatus, 1);
  EXPECT_TRUE(second.m_err.contains("another run is watching this page")) << second.m_err.constData();
  EXPECT_TRUE(second.m_err.contains(QByteArray::number(first.Pid()))) << second.m_err.constData();
  EXPECT_EQ(first.Stop(SIGINT).m_nStatus, 0);
  // Once the first has ended, the page may be watched again.
  CWatchRun again(m_runner, Arguments(page, {Path("tree")}));
  EXPECT_TRUE(again.WaitForLine("watching")) << again.Err().constData();
}

// A stop signal during an update ends the program by the signal, as in a
// single run. The page here is a named pipe, so the update waits for its
// reader until the signal comes.
TEST_F(CliWatchTest, StopDuringAnUpdateEndsByTheSignal) {
  MakeFile("tree/a.mp3");
  const QByteArray page = Path("page.htm");
  ASSERT_EQ(mkfifo(page.constData(), 0600), 0);
  CWatchRun watch(m_runner, {"--no-config", "--watch", "--all", "-o", page, Path("tree")});
  EXPECT_TRUE(ReadFile(page).contains("a.mp3"));
  ASSERT_TRUE(watch.WaitForLine("watching"));
  MakeFile("tree/b.mp3");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_FALSE(watch.Ended());
  const SCliResult result = watch.Stop(SIGINT);
  EXPECT_EQ(result.m_nStatus, 130) << result.m_err.constData();
}

// A dropped folder that disappears ends the watch, and the page stays as
// the folder last was, not emptied.
TEST_F(CliWatchTest, DroppedFolderGoneEndsTheWatch) {
  MakeFile("tree/a.mp3");
  const QByteArray page = Path("index.htm");
  CWatchRun watch(m_runner, Arguments(page, {Path("tree")}));
  ASSERT_TRUE(watch.WaitForLine("watching"));
  unlink(Path("tree/a.mp3").constData());
  rmdir(Path("tree").constData());
  const SCliResult result = watch.Finish();
  EXPECT_EQ(result.m_nStatus, 1);
  EXPECT_TRUE(result.m_err.contains(Path("tree") + ": the folder is gone")) << result.m_err.constData();
  EXPECT_TRUE(PageHas(page, "a.mp3"));
}

// The service's options come from a file, one to a line, so a name with
// spaces needs no quotes.
TEST_F(CliWatchTest, OptionsFileGivesArgumentsByLine) {
  MakeFile("my photos/a.jpg");
  WriteFile(Path("photos.conf"), "# the page of my photos\n--no-config\n--all\n\n-o\n" + Path("my page.htm") + "\n" +
                                     Path("my photos") + "\n");
  const SCliResult result = Run({"--options-file", Path("photos.conf")});
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_TRUE(ReadFile(Path("my page.htm")).contains("a.jpg"));
  WriteFile(Path("loop.conf"), "--options-file\n" + Path("loop.conf") + "\n");
  EXPECT_EQ(Run({"--options-file=" + Path("loop.conf")}).m_nStatus, 2);
}

// The user unit of the package, as built for this tree.
TEST_F(CliWatchTest, UserUnitPassesSystemdVerify) {
  if (system("command -v systemd-analyze >/dev/null 2>&1") != 0) GTEST_SKIP() << "systemd-analyze is not installed";
  const QByteArray command = "XDG_RUNTIME_DIR=" + Path("run") + " systemd-analyze verify --user --man=no " +
                             QByteArray(PEMTAR_WATCH_UNIT) + " 2>&1";
  FILE* pipe = popen(command.constData(), "r");
  ASSERT_NE(pipe, nullptr);
  QByteArray said;
  char buffer[512];
  while (size_t length = fread(buffer, 1, sizeof buffer, pipe)) said.append(buffer, static_cast<qsizetype>(length));
  EXPECT_EQ(pclose(pipe), 0) << said.constData();
  EXPECT_EQ(said, "") << said.constData();
}
