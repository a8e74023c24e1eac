/*
 * Runs the command-line program and holds its exit status, standard output and standard error to
 * expected text. A table covers many invocations over one prepared folder; two further tests look
 * closer at a page sent to standard output and at the progress bar on a dumb terminal. The
 * expected texts use placeholders: NUL marks are put in while the table is built, the test's
 * folder only when a result is compared. The fixture's runner carries the working folder, and the
 * input or environment of a single run is set on a copy of it.
 */
#include <QFile>
#include <map>

#include "CliTest.h"

namespace {

// What a refused command line prints: the named reason, then where to look.
QByteArray Refused(const QByteArray& reason) {
  // The reason is passed without the program's name and without a line end, since both are added
  // here. Failures that print no hint to --help, such as the one for a missing save path, are
  // spelled out in their rows instead.
  return "pemtar-cli: " + reason + "\nTry 'pemtar-cli --help' for more information.\n";
}

// "@" in an expectation stands for the test's folder.
QByteArray At(const QByteArray& root, QByteArray text) { return text.replace('@', root); }
// "|" stands for NUL, which a literal cannot hold.
QByteArray Nuls(QByteArray text) { return text.replace('|', '\0'); }

}  // namespace

// The habits of coreutils and its kin, one invocation to a row, run in the
// test's folder. The stored choices accept jpg and txt and name a save path,
// so a row sees whether they were read.
TEST_F(CliTest, CommandLineHabits) {
  MakeFile("in/a.jpg");
  // A newline is legal in a file name. Read as lines, this name would fall into two, so it shows
  // that a NUL list keeps it whole, both when read and when listed.
  MakeFile("in/new\nline.jpg");
  MakeFile("in/notes.txt");
  MakeFile("loose.jpg");
  // A folder given as the output file makes the write fail with the system's own reason, which two
  // rows expect in two languages.
  MakeFolder("folder");
  // Used as the whole PATH, so that xdg-open is not found.
  MakeFolder("empty-bin");
  // The blank line between the names is there for the row that expects empty lines to be skipped.
  WriteFile(Path("list.txt"), "in/a.jpg\n\nin/notes.txt\n");
  MakeFolder("failing-bin");
  WriteFile(Path("failing-bin/xdg-open"), "#!/bin/sh\nexit 3\n");
  // Without the execute bit the script could not be started, and its row would no longer show an
  // opener that starts and then fails with status 3.
  ASSERT_TRUE(QFile::setPermissions(QFile::decodeName(Path("failing-bin/xdg-open")),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Among the listed kinds only jpg is 0, the others are -1; txt comes in through m_sEx_other.
  // That is why in/notes.txt is listed with the stored choices and missing under --no-config.
  WriteProfile(
      "[Quorvane]\n"
      "m_bEx_All=-1\nm_bEx_gif=-1\nm_bEx_html=-1\nm_bEx_jpg=0\nm_bEx_mid=-1\nm_bEx_mov=-1\n"
      "m_bEx_mp3=-1\nm_bEx_mpg=-1\nm_sEx_other=txt\nm_nPath=0\n"
      "m_sPath=" +
      Path("stored.htm") + "\n");
  // The rows name their files relative to this folder, and the link src="in/a.jpg" is expected
  // relative to it too. It must be set before the loop, which copies the runner.
  m_runner.SetWorkingFolder(m_root);

  enum EMatch { kExact, kContains };
  // Rows are filled by position, so the fields with defaults stand last. A row that sets only the
  // environment still has to write kExact and an empty input before it.
  struct SCase {
    const char* m_name;
    std::vector<QByteArray> m_arguments;
    int m_nStatus;
    QByteArray m_out;
    QByteArray m_err;
    EMatch m_outMatch = kExact;
    QByteArray m_input = {};
    std::map<QByteArray, QByteArray> m_environment = {};
  };
  // The rows run in this order in one folder that is not emptied between them, so the two --open
  // rows write to different pages. Status 2 goes with a command line that cannot be carried out, 1
  // with a failed write, and 0 still holds when the page was written but not opened. The number
  // rows sit just outside the limits, such as 63 and 1025 for 64 to 1024, while '+320' and '1e3'
  // would be in range as values and are refused for their form.
  const SCase cases[] = {
      {"-V is --version", {"-V"}, 0, "pemtar-cli " PEMTAR_VERSION "\n", ""},
      {"the stored choices are read", {"--list", "in/notes.txt", "in/a.jpg"}, 0, "@/in/notes.txt\n@/in/a.jpg\n", ""},
      {"--no-config reads none of them", {"--no-config", "--list", "in/notes.txt", "in/a.jpg"}, 0, "@/in/a.jpg\n", ""},
      {"--no-config has no save path either",
       {"--no-config", "in/a.jpg"},
       2,
       "",
       "pemtar-cli: Errer Lv.1: 保存パスが指定されていません。\n"},
      {"a list after the PATHs, empty lines skipped",
       {"--list", "--files-from", "list.txt", "loose.jpg"},
       0,
       "@/loose.jpg\n@/in/a.jpg\n@/in/notes.txt\n",
       ""},
      {"a NUL list on standard input, listed with NUL",
       {"--list", "-0", "--files-from", "-"},
       0,
       Nuls("@/in/new\nline.jpg|@/loose.jpg|"),
       "",
       kExact,
       Nuls("in/new\nline.jpg|loose.jpg|")},
      {"a NUL list read as lines",
       {"--list", "--files-from", "-"},
       2,
       "",
       Refused("standard input: the list holds NUL bytes; read it with -0."),
       kExact,
       Nuls("in/a.jpg|")},
      {"an empty list is an empty drop", {"--list", "--files-from", "-"}, 0, "", ""},
      {"a list that cannot be read",
       {"--list", "--files-from", "missing.txt", "in/a.jpg"},
       2,
       "",
       Refused("missing.txt: No such file or directory")},
      {"-0 with nothing to separate",
       {"-0", "in/a.jpg"},
       2,
       "",
       Refused("-0 is for --files-from lists and --list output.")},
      {"-o - writes the page to standard output, linked from the current folder",
       {"-q", "--codepage", "utf-8", "-o", "-", "in/a.jpg"},
       0,
       "<TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><IMG src=\"in/a.jpg\" border=\"0\"></TD>\r\n",
       "",
       kContains},
      {"-o - has no file to open",
       {"--open", "-o", "-", "in/a.jpg"},
       2,
       "",
       Refused("A page written to standard output has no file to --open.")},
      {"-o - has no folder for players",
       {"--players", "-o", "-", "in/a.mp3"},
       2,
       "",
       Refused("A page written to standard output has no folder beside it for --players.")},
      {"thumbnail and player options are taken",
       {"--list", "--thumbnails", "--thumbnail-size", "64", "--no-players", "in/a.jpg"},
       0,
       "@/in/a.jpg\n",
       ""},
      {"thumbnails both ways",
       {"--thumbnails", "--no-thumbnails", "in/a.jpg"},
       2,
       "",
       Refused("--thumbnails and --no-thumbnails contradict each other.")},
      {"players both ways",
       {"--players", "--no-players", "in/a.jpg"},
       2,
       "",
       Refused("--players and --no-players contradict each other.")},
      {"thumbnail size too small",
       {"--thumbnail-size", "63", "in/a.jpg"},
       2,
       "",
       Refused("--thumbnail-size takes a number of pixels from 64 to 1024, not '63'.")},
      {"thumbnail size too large",
       {"--thumbnail-size", "1025", "in/a.jpg"},
       2,
       "",
       Refused("--thumbnail-size takes a number of pixels from 64 to 1024, not '1025'.")},
      {"thumbnail size not a number",
       {"--thumbnail-size", "+320", "in/a.jpg"},
       2,
       "",
       Refused("--thumbnail-size takes a number of pixels from 64 to 1024, not '+320'.")},
      {"pages of 100 to 100000, or 0 for one",
       {"--list", "--per-page", "100000", "in/a.jpg"},
       0,
       "@/in/a.jpg\n",
       ""},
      {"pages of fewer than 100",
       {"--per-page", "99", "in/a.jpg"},
       2,
       "",
       Refused("--per-page takes a number of entries from 100 to 100000, or 0 for one page, not '99'.")},
      {"pages of more than 100000",
       {"--per-page", "100001", "in/a.jpg"},
       2,
       "",
       Refused("--per-page takes a number of entries from 100 to 100000, or 0 for one page, not '100001'.")},
      {"pages of no number",
       {"--per-page", "1e3", "in/a.jpg"},
       2,
       "",
       Refused("--per-page takes a number of entries from 100 to 100000, or 0 for one page, not '1e3'.")},
      {"pages both ways",
       {"--per-page", "100", "--one-page", "in/a.jpg"},
       2,
       "",
       Refused("--per-page and --one-page contradict each other.")},
      {"-o - has no folder for pages",
       {"--per-page", "100", "-o", "-", "in/a.jpg"},
       2,
       "",
       Refused("A page written to standard output has no folder beside it for --per-page.")},
      {"albums both ways",
       {"--albums", "--no-albums", "in/a.jpg"},
       2,
       "",
       Refused("--albums and --no-albums contradict each other.")},
      {"-o - has no folder for albums",
       {"--albums", "-o", "-", "in/a.jpg"},
       2,
       "",
       Refused("A page written to standard output has no folder beside it for --albums.")},
      {"a folder's page beside the page",
       {"-q", "--albums", "--codepage", "utf-8", "-o", "albums/index.htm", "in"},
       0,
       "@/albums/index.htm\n",
       ""},
      {"-o - takes one page",
       {"-q", "--per-page", "0", "--codepage", "utf-8", "-o", "-", "in/a.jpg"},
       0,
       "<IMG src=\"in/a.jpg\" border=\"0\">",
       "",
       kContains},
      {"every line of a message is named",
       {"-q", "-o", "folder", "in/a.jpg"},
       1,
       "",
       "pemtar-cli: Errer Lv.3: データの書き込みに失敗しました。\npemtar-cli: @/folder: Is a directory\n"},
      // glibc's own translation (libc-l10n), under a locale that scripts/test.sh makes.
      {"the system's reason in the user's language",
       {"-q", "-o", "folder", "in/a.jpg"},
       1,
       "",
       "pemtar-cli: Errer Lv.3: データの書き込みに失敗しました。\npemtar-cli: @/folder: ディレクトリです\n",
       kExact,
       {},
       {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", ""}}},
      {"--open without xdg-open",
       {"-q", "--open", "-o", "page.htm", "in/a.jpg"},
       0,
       "@/page.htm\n",
       "pemtar-cli: Errer Lv.3: ページは書き込みました。ブラウザで開けませんでした。\n"
       "pemtar-cli: ブラウザを開くプログラム（xdg-open）を起動できませんでした。\npemtar-cli: @/page.htm\n",
       kExact,
       {},
       {{"PATH", Path("empty-bin")}}},
      {"--open with a failing xdg-open",
       {"-q", "--open", "-o", "page2.htm", "in/a.jpg"},
       0,
       "@/page2.htm\n",
       "pemtar-cli: Errer Lv.3: ページは書き込みました。ブラウザで開けませんでした。\n"
       "pemtar-cli: HTML ファイルを開くプログラムがありません。\npemtar-cli: @/page2.htm\n",
       kExact,
       {},
       {{"PATH", Path("failing-bin")}}},
  };
  for (const SCase& c : cases) {
    // The checks in this loop let it go on after a failure, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(c.m_name);
    // A fresh copy for this row keeps its input and environment from the next: the Japanese locale
    // must not reach the --open rows, nor an emptied PATH the row after it.
    CCliRunner runner = m_runner;
    // Also set when the row gives none: the empty list read from standard input depends on that
    // input being empty.
    runner.SetInput(c.m_input);
    for (const auto& [name, value] : c.m_environment) runner.SetEnvironment(name, value);
    const SCliResult result = runner.Run(c.m_arguments);
    EXPECT_EQ(result.m_nStatus, c.m_nStatus);
    // With a root of /tmp/x, "@/in/a.jpg" becomes "/tmp/x/in/a.jpg". An expectation therefore
    // cannot hold a literal "@".
    const QByteArray out = At(m_root, c.m_out);
    if (c.m_outMatch == kExact) {
      EXPECT_EQ(result.m_out, out);
    } else {
      EXPECT_TRUE(result.m_out.contains(out)) << result.m_out.constData();
    }
    // Standard error is compared whole even where the output is only searched, so an unexpected
    // warning fails the row.
    EXPECT_EQ(result.m_err, At(m_root, c.m_err));
  }
  // Nothing was written under the names that stand for standard output, or
  // at the stored save path that --no-config hides.
  EXPECT_FALSE(Exists("-"));
  // This also covers the refused rows without -o, for which the stored path would have been the
  // place to write.
  EXPECT_FALSE(Exists("stored.htm"));
  // A browser that could not be opened does not take the finished page away.
  EXPECT_TRUE(Exists("page.htm"));
}

// A page on standard output is the whole of it, with no path line, even
// where a file named "-" exists, and no folder is made for it.
TEST_F(CliTest, PageOnStandardOutputMakesNoFolderAndTellsNoPath) {
  MakeFile("in/a.jpg");
  // A decoy in the folder the program runs in: if "-" were taken as a file name, this file would
  // be overwritten, and the last check would find it no longer empty.
  MakeFile("web/-");
  m_runner.SetWorkingFolder(Path("web"));
  // The picture lies outside the working folder, so the link has to climb out with "../".
  const SCliResult result = Run({"-q", "--no-config", "--codepage", "utf-8", "-o", "-", "../in/a.jpg"});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  // Together with the check of the end below, this leaves no room for a path line before or after
  // the page.
  EXPECT_TRUE(result.m_out.startsWith("<!DOCTYPE HTML PUBLIC")) << result.m_out.constData();
  EXPECT_TRUE(result.m_out.endsWith("</HTML>\r\n"));
  EXPECT_TRUE(result.m_out.contains("<IMG src=\"../in/a.jpg\" border=\"0\">"));
  EXPECT_EQ(ReadFile(Path("web/-")), "");
}

// A dumb terminal takes the carriage return, but no escape sequence.
TEST_F(CliTest, DumbTerminalGetsNoEscapeSequences) {
  for (int i = 0; i < 3; ++i) MakeFile("in/photo" + QByteArray::number(i) + ".jpg");
  CCliRunner runner = m_runner;
  // Set on a copy, so the fixture's own runner keeps its environment.
  runner.SetEnvironment("TERM", "dumb");
  int terminal = -1;
  int out = -1;
  const pid_t child = runner.StartOnTerminal({"--no-config", "-o", Path("page.htm"), Path("in")}, &terminal, &out);
  // What the program draws on the terminal comes back in m_err, apart from its standard output.
  const SCliResult result = CCliRunner::Wait(child, terminal, out);
  EXPECT_EQ(result.m_nStatus, 0);
  EXPECT_TRUE(result.m_err.contains("[####################] 100%")) << result.m_err.constData();
  EXPECT_TRUE(result.m_err.contains('\r'));
  // The escape character begins sequences such as "\x1b[K", which erases the rest of a line on a
  // more capable terminal.
  EXPECT_FALSE(result.m_err.contains('\x1b')) << result.m_err.constData();
  // A shorter line wipes what the longer one leaves with spaces, and the bar
  // of the job done stays.
  EXPECT_TRUE(result.m_err.contains(" \r")) << result.m_err.constData();
  // Nothing may follow the finished bar, not even a wipe. The program's newline arrives as CR LF
  // because the terminal translates it.
  EXPECT_TRUE(result.m_err.endsWith("[####################] 100%\r\n")) << result.m_err.constData();
}
