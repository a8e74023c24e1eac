#include <csignal>

#include "CliTest.h"

namespace {

constexpr char kStatus[] = "HTMLファイルを作成しています・・・";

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
      EXPECT_TRUE(result.m_err.contains(QByteArray(kStatus) + " [--------------------]  0 %")) << result.m_err.constData();
      EXPECT_TRUE(result.m_err.contains("[######--------------] 33%")) << result.m_err.constData();
      EXPECT_TRUE(result.m_err.contains("[####################] 100%")) << result.m_err.constData();
      // The bar is wiped when the job ends, and nothing else is printed.
      EXPECT_TRUE(result.m_err.endsWith("\r\x1b[K")) << result.m_err.constData();
      EXPECT_FALSE(result.m_err.contains('\n'));
    } else {
      EXPECT_EQ(result.m_err, "");
    }
  }
}

// Ctrl-C acts as the progress window's Cancel: the job says so, writes the
// shorter page and counts as done. The tree is big enough that the job is
// still at work when the signal comes.
TEST_F(CliTest, InterruptWritesTheShorterPage) {
  constexpr int kFolders = 10;
  constexpr int kFilesEach = 1000;
  for (int folder = 0; folder < kFolders; ++folder) {
    const QByteArray prefix = "tree/d" + QByteArray::number(folder) + "/f";
    for (int file = 0; file < kFilesEach; ++file) MakeFile(prefix + QByteArray::number(file) + ".jpg");
  }
  const QByteArray page = Path("page.htm");
  int terminal = -1;
  int out = -1;
  const pid_t child = m_runner.StartOnTerminal(
      {"--all", "--subfolders", "--codepage", "utf-8", "-o", page, Path("tree")}, &terminal, &out);
  QByteArray shown;
  ASSERT_TRUE(CCliRunner::ReadUntil(terminal, kStatus, &shown)) << shown.constData();
  ASSERT_EQ(kill(child, SIGINT), 0);
  const SCliResult result = CCliRunner::Wait(child, terminal, out);
  shown += result.m_err;

  EXPECT_EQ(result.m_nStatus, 0);
  EXPECT_EQ(result.m_out, page + '\n');
  EXPECT_EQ(shown.count("Vexbyより: 中断しました。\r\n"), 1) << shown.constData();
  const QByteArray written = ReadFile(page);
  ASSERT_TRUE(written.startsWith("<!DOCTYPE HTML PUBLIC"));
  EXPECT_LT(written.count("<CENTER>"), kFolders * kFilesEach);
  if (!written.endsWith("</BODY>\r\n</HTML>\r\n")) {
    // The signal came while the page was being written: the full chunks
    // before it stand, nothing after them.
    EXPECT_EQ(written.size() % 1024, 0);
  }
}
