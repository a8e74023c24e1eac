#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CliTest.h"

namespace {

// One second of 8 kHz 8-bit mono PCM, as a WAV file under a name browsers
// do not take for one, so its player needs a copy.
QByteArray Wave() {
  const auto number = [](quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out.append(char(value >> (8 * i)));
    return out;
  };
  const QByteArray samples(8000, char(0x80));
  return "RIFF" + number(36 + samples.size(), 4) + "WAVEfmt " + number(16, 4) + number(1, 2) + number(1, 2) +
         number(8000, 4) + number(8000, 4) + number(1, 2) + number(8, 2) + "data" + number(samples.size(), 4) + samples;
}

using CliPlayerTest = CliTest;

struct SProcess {
  pid_t m_pid;
  QByteArray m_name;
  bool m_bLive;  // neither ended nor reaped
};

// The processes whose parent is `parent`, from /proc.
std::vector<SProcess> ChildrenOf(pid_t parent) {
  std::vector<SProcess> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool bNumber = false;
    const pid_t pid = entry.toInt(&bNumber);
    if (!bNumber) continue;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[1].toInt() != parent) continue;
    children.push_back({pid, stat.mid(open + 1, close - open - 1), fields[0] != "Z"});
  }
  return children;
}

// The tools run in process groups of their own, so neither a signal to the
// program's group nor the end of its session reaches them; only the death
// signal each asks for on its start does. The test takes the tools in as
// their parent once the program is gone, and stops them first, so a tool
// without that signal would stay and be seen, however long its work.
TEST_F(CliPlayerTest, AProgramKilledMidConversionLeavesNoToolBehind) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffmpeg";
  MakeFolder("in");
  const QByteArray clip = Path("in/clip.avi");
  const QByteArray make =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=640x480:duration=30 "
      "-c:v mpeg4 -q:v 10 '" +
      clip + "'";
  ASSERT_EQ(std::system(make.constData()), 0);
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    int terminal = -1, out = -1;
    const pid_t child = m_runner.StartOnTerminal(
        {"-q", "--no-config", "--all", "--players", "-o", Path("page.htm"), Path("in")}, &terminal, &out);
    std::vector<SProcess> tools;
    const bool bConverting = WaitFor([&] {
      tools = ChildrenOf(child);
      for (const SProcess& tool : tools) {
        if (tool.m_name == "ffmpeg") return true;
      }
      return waitpid(child, nullptr, WNOHANG) == child;
    });
    for (const SProcess& tool : tools) kill(tool.m_pid, SIGSTOP);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(terminal);
    ::close(out);
    ASSERT_TRUE(bConverting) << "no conversion started";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;

    std::vector<SProcess> left;
    const bool bNoneLeft = WaitFor([&] {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      left.clear();
      for (const SProcess& process : ChildrenOf(getpid())) {
        if (process.m_bLive) left.push_back(process);
      }
      return left.empty();
    });
    for (const SProcess& process : left) {
      ADD_FAILURE() << "left behind: " << process.m_name.constData() << " " << process.m_pid;
      kill(process.m_pid, SIGKILL);
      waitpid(process.m_pid, nullptr, 0);
    }
    EXPECT_TRUE(bNoneLeft);
  }
}

// The tools read each source through /dev/fd, which needs /proc: without it
// the page is written with plain cells, each missing player is named, and
// the status says the page is not all that was asked for.
TEST_F(CliPlayerTest, WithoutProcThePlayersMissingAreNamed) {
  const QByteArray song = Path("in/song.wave");
  MakeFolder("in");
  WriteFile(song, Wave());
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers read their options and check for leaks through /proc.
  GTEST_SKIP() << "a sanitized program cannot run without /proc";
#endif
  m_runner.SetWithoutProc();
  const SCliResult result = Run({"-q", "--no-config", "--all", "--players", "-o", Path("page.htm"), song});
  if (result.m_nStatus == 125) GTEST_SKIP() << "cannot unmount /proc here";
  if (result.m_nStatus == 2 && result.m_err.contains("Debian packages")) GTEST_SKIP() << result.m_err.toStdString();
  EXPECT_EQ(result.m_nStatus, 4) << result.m_err.toStdString();
  const QByteArray said = "pemtar-cli: players missing: " + song +
                         ": the tools read each file through /dev/fd, which is not there (is /proc mounted?)";
  EXPECT_TRUE(result.m_err.split('\n').contains(said)) << result.m_err.toStdString();
  EXPECT_EQ(result.m_err.count("pemtar-cli: "), 1) << result.m_err.toStdString();
  const QByteArray page = ReadFile(Path("page.htm"));
  EXPECT_TRUE(page.contains("song.wave"));
  EXPECT_FALSE(page.contains("<AUDIO"));
}

}  // namespace

namespace {

// A length the headers do not give is left out of the page, and the
// command line says so once for all such files, not once a file.
TEST_F(CliPlayerTest, LengthsLeftOutAreSaidOnce) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffmpeg";
  MakeFolder("in");
  WriteFile(Path("in/song.wav"), Wave());
  // Bare MPEG video, no container around it, says no length.
  for (const char* name : {"in/a.mpg", "in/b.mpg"}) {
    const QByteArray make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:duration=1 "
                            "-c:v mpeg1video -f mpeg1video '" + Path(name) + "'";
    ASSERT_EQ(std::system(make.constData()), 0);
  }
  const SCliResult result = Run({"-q", "--no-config", "--all", "--duration", "-o", Path("page.htm"), Path("in")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  const QByteArray page = ReadFile(Path("page.htm"));
  EXPECT_EQ(page.count("0:01"), 1) << page.constData();
  EXPECT_EQ(result.m_err.count("pemtar-cli: lengths left out: 2 sounds or videos"), 1) << result.m_err.constData();
  EXPECT_EQ(result.m_err.count('\n'), 1) << result.m_err.constData();
  const SCliResult plain = Run({"-q", "--no-config", "--all", "--no-duration", "-o", Path("plain.htm"), Path("in")});
  EXPECT_FALSE(plain.m_err.contains("lengths left out")) << plain.m_err.constData();
  // One such file is said as one.
  const SCliResult one = Run({"-q", "--no-config", "--all", "--duration", "-o", Path("one.htm"), Path("in/a.mpg")});
  EXPECT_TRUE(one.m_err.contains("pemtar-cli: lengths left out: 1 sound or video does not say its length in headers"))
      << one.m_err.constData();
}

}  // namespace
