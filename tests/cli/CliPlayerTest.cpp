#include <QFile>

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
