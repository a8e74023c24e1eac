/*
 * Runs the command-line program on small file trees and checks its exit status, its two output
 * streams and the bytes of the page it leaves. The tests build the input first, run the program
 * through a runner that carries environment, working folder and limits, then read the result back
 * from disk. They cover the page's exact text and encoding, how options, environment and stored
 * profile rank against one another, and what remains after a failed write. A test that needs
 * special surroundings changes a copy of the fixture's runner.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdlib>

#include "CliTest.h"

namespace {

// Noon keeps the calendar day the same in time zones less than twelve hours from UTC, so the dates
// expected in the page hold there.
constexpr qint64 kApril1st2000 = 954590400;  // noon UTC
constexpr qint64 kMarch15th2000 = 953121600;

// The worked example's page, with its fixed texts in UTF-8.
constexpr char kWorkedExample[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n"
    "<HTML>\r\n"
    "<HEAD>\r\n"
    "<META name=\"Vexby\" content=\"Quorvane\">\r\n"
    "<TITLE>My files</TITLE>\r\n"
    "</HEAD>\r\n"
    "<BODY><CENTER>\r\n"
    "<TABLE border=\"1\" bgcolor=\"#0000ff\">\r\n"
    "   <TBODY>\r\n"
    "    <TR>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><IMG src=\"photos/Beach.JPG\" border=\"0\"></TD>\r\n"
    "    </TR>\r\n"
    "    <TR>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><A href=\"photos/Beach.JPG\">Beach.JPG</A></TD>\r\n"
    "    </TR>\r\n"
    "    <TR>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\">サイズ：13k</TD>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\">更新日：2000/04/01</TD>\r\n"
    "    </TR>\r\n"
    "  </TBODY>\r\n"
    "</TABLE>\r\n"
    "<BR>\r\n"
    "</CENTER>\r\n"
    "<CENTER>\r\n"
    "<TABLE border=\"1\" bgcolor=\"#ffff00\">\r\n"
    "   <TBODY>\r\n"
    "    <TR>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><A href=\"../data/song.MID\">再生</A></TD>\r\n"
    "    </TR>\r\n"
    "    <TR>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><A href=\"../data/song.MID\">song.MID</A></TD>\r\n"
    "    </TR>\r\n"
    "    <TR>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\">サイズ：3k</TD>\r\n"
    "      <TD bgcolor=\"#ffffff\" align=\"center\">更新日：2000/03/15</TD>\r\n"
    "    </TR>\r\n"
    "  </TBODY>\r\n"
    "</TABLE>\r\n"
    "<BR>\r\n"
    "</CENTER>\r\n"
    "</BODY>\r\n"
    "</HTML>\r\n";

// The same page in CP932: its three fixed texts in their Shift_JIS bytes.
QByteArray InCp932(QByteArray page) {
  // The replacement works on bytes and needs only these three texts, because the rest of the page
  // is ASCII, which reads the same in both encodings. The page comes in by value since replace()
  // changes it in place.
  return page.replace("サイズ：", "\x83\x54\x83\x43\x83\x59\x81\x46")
      .replace("更新日：", "\x8d\x58\x90\x56\x93\xfa\x81\x46")
      .replace("再生", "\x8d\xc4\x90\xb6");
}

}  // namespace

// Compares whole pages, so a changed space, line end or row order fails too. The 2048-byte song is
// expected as 3k, not 2k: a size that is an exact multiple of 1024 is still shown one higher.
TEST_F(CliTest, WritesTheWorkedExampleByteForByte) {
  MakeFolder("web");
  MakeFile("web/photos/Beach.JPG", 12345, kApril1st2000);
  MakeFile("data/song.MID", 2048, kMarch15th2000);
  const QByteArray page = Path("web/list.htm");
  // The page lies in web/, so one link goes down to photos/ and the other up through ../data/. The
  // types are given in lower case while the files end in .JPG and .MID, which makes the match
  // ignore case.
  const std::vector<QByteArray> job{"-o",      page,       "-t",        "My files",  "--links",
                                    "relative", "--names", "name",      "--size",    "--no-created",
                                    "--updated", "--types", "jpg,mid",  "--no-all",  Path("web/photos/Beach.JPG"),
                                    Path("data/song.MID")};
  struct SCase {
    const char* m_name;
    std::vector<QByteArray> m_arguments;
    const char* m_environment;  // PEMTAR_CODEPAGE, or null for none
    bool m_bCp932;
  };
  // The last row sets the two sources against each other: utf-8 in the environment and cp932 as
  // the option must give CP932.
  const SCase cases[] = {
      {"CP932 by default", {}, nullptr, true},
      {"CP932 asked for", {"--codepage", "cp932"}, nullptr, true},
      {"UTF-8 asked for", {"--codepage", "utf-8"}, nullptr, false},
      {"UTF-8 from the environment", {}, "utf-8", false},
      {"the option over the environment", {"--codepage", "cp932"}, "utf-8", true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    // A fresh copy for each row, so a variable set for one does not carry over into the next.
    CCliRunner runner = m_runner;
    if (c.m_environment) runner.SetEnvironment("PEMTAR_CODEPAGE", c.m_environment);
    std::vector<QByteArray> arguments = c.m_arguments;
    arguments.insert(arguments.end(), job.begin(), job.end());
    const SCliResult result = runner.Run(arguments);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_out, page + '\n');
    // Standard error is no terminal here, so no bar either.
    EXPECT_EQ(result.m_err, "");
    EXPECT_EQ(ReadFile(page), c.m_bCp932 ? InCp932(kWorkedExample) : QByteArray(kWorkedExample));
  }
}

// Two runs over one profile: the first overrides stored choices by options, the second gives only
// the encoding and the folder, which shows that the stored choices still apply and were not
// altered by the first.
TEST_F(CliTest, OptionsGoOverTheStoredChoicesWhichStayUntouched) {
  MakeFile("tree/a.jpg", 1500);
  MakeFile("tree/b.txt");
  MakeFile("tree/sub/c.jpg");
  const QByteArray tree = Path("tree");
  // This folder must not exist yet: its absence after the first run proves that the stored path
  // was not used, and the second run has to create it.
  const QByteArray stored = Path("stored/page.htm");
  // Flags are stored inverted: 0 is ticked.
  const QByteArray profile =
      "[Quorvane]\n"
      "m_bEx_All=0\nm_bEx_gif=-1\nm_bEx_html=-1\nm_bEx_jpg=-1\nm_bEx_mid=-1\nm_bEx_mov=-1\n"
      "m_bEx_mp3=-1\nm_bEx_mpg=-1\nm_bFile_SubAll=-1\nm_sEx_other=txt\n"
      "m_bCreateDay=-1\nm_bRenewalDay=-1\nm_bSize=0\nm_nFileName=2\nm_nPath=1\n"
      "m_sPath=" + stored + "\nm_sTitle=Stored title\n";
  WriteProfile(profile);

  const QByteArray given = Path("given.htm");
  const SCliResult overridden =
      Run({"--codepage", "utf-8", "-o", given, "-t", "Given", "--links", "relative", "--names", "path",
           "--no-size", "--updated", "--no-all", "--types", "jpg", "--other", "", "--subfolders", tree});
  ASSERT_EQ(overridden.m_nStatus, 0) << overridden.m_err.constData();
  EXPECT_EQ(overridden.m_out, given + '\n');
  EXPECT_FALSE(Exists("stored"));
  const QByteArray givenPage = ReadFile(given);
  EXPECT_TRUE(givenPage.contains("<TITLE>Given</TITLE>"));
  EXPECT_TRUE(givenPage.contains("<IMG src=\"tree/a.jpg\""));
  EXPECT_TRUE(givenPage.contains("<IMG src=\"tree/sub/c.jpg\""));
  // With names set to path the label is the file's full path, while the link beside it stays
  // relative to the page.
  EXPECT_TRUE(givenPage.contains("\">" + tree + "/a.jpg</A>"));
  EXPECT_FALSE(givenPage.contains("b.txt"));
  EXPECT_TRUE(givenPage.contains("更新日："));
  EXPECT_FALSE(givenPage.contains("サイズ："));
  // No option mentions the creation date, so here the stored -1, unticked, still decides.
  EXPECT_FALSE(givenPage.contains("作成日："));

  const SCliResult fromProfile = Run({"--codepage", "utf-8", tree});
  ASSERT_EQ(fromProfile.m_nStatus, 0) << fromProfile.m_err.constData();
  EXPECT_EQ(fromProfile.m_out, stored + '\n');
  const QByteArray storedPage = ReadFile(stored);
  EXPECT_TRUE(storedPage.contains("<TITLE>Stored title</TITLE>"));
  EXPECT_TRUE(storedPage.contains("<IMG src=\"" + tree + "/a.jpg\""));
  EXPECT_TRUE(storedPage.contains("<A href=\"" + tree + "/b.txt\">"));
  // The all box lists the subfolder itself, and without subfolders it stays shut.
  EXPECT_TRUE(storedPage.contains("<A href=\"" + tree + "/sub\">"));
  EXPECT_FALSE(storedPage.contains("c.jpg"));
  // Three entries are listed, a.jpg, b.txt and sub, with one full-width link row each. A name row
  // per entry, as in the worked example, would make it six.
  EXPECT_EQ(storedPage.count("colspan=\"3\""), 3) << "a name row crept in";
  EXPECT_TRUE(storedPage.contains("サイズ：2k"));
  EXPECT_FALSE(storedPage.contains("更新日："));

  EXPECT_EQ(ReadFile(ProfilePath()), profile);
  // The profile must also be alone in its folder, with no lock or temporary file left beside it.
  EXPECT_EQ(FolderContents(Path("config/Vexby")), QStringList{"pemtar.conf"});
}

// A fact box shows in the page's spans even where no file has a fact to
// tell: a text file's upper rows then span its one cell.
TEST_F(CliTest, FactOptionsGoOverTheStoredChoicesAndNeedNoFolderBeside) {
  // One text file gives one table with a single fact cell, the size. Its link row and name row are
  // the two spans counted below.
  MakeFile("in/a.txt", 1500);
  const QByteArray in = Path("in/a.txt");
  WriteProfile("[Quorvane]\nm_bEx_All=0\nm_bSize=0\nm_bCreateDay=-1\nm_bRenewalDay=-1\nm_bDuration=0\n");
  struct SRow {
    const char* m_name;
    std::vector<QByteArray> m_arguments;
    const char* m_span;
  } const rows[] = {
      {"the stored box", {}, "colspan=\"1\""},
      {"turned off", {"--no-duration"}, "colspan=\"3\""},
      {"another turned on", {"--no-duration", "--dimensions"}, "colspan=\"1\""},
      {"every one off", {"--no-taken", "--no-dimensions", "--no-duration"}, "colspan=\"3\""},
  };
  for (const SRow& row : rows) {
    // The same choices are tried with standard output, a device and an ordinary file as the
    // target, since the spans must not depend on where the page goes.
    for (const QByteArray& output : {QByteArray("-"), QByteArray("/dev/null"), Path("page.htm")}) {
      // The parentheses matter: they make a std::string first, as two C strings cannot be added.
      SCOPED_TRACE(row.m_name + (" to " + output.toStdString()));
      std::vector<QByteArray> arguments{"--codepage", "utf-8", "-o", output};
      arguments.insert(arguments.end(), row.m_arguments.begin(), row.m_arguments.end());
      arguments.push_back(in);
      const SCliResult result = Run(arguments);
      ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
      // With "-" the page itself arrives on standard output instead of its path. What goes to
      // /dev/null cannot be read back, so there only the exit status is checked.
      const QByteArray page = output == "-" ? result.m_out : output == "/dev/null" ? QByteArray() : ReadFile(output);
      if (output != "/dev/null") {
        EXPECT_EQ(page.count(row.m_span), 2) << page.constData();
        EXPECT_TRUE(page.contains("サイズ：2k"));
      }
    }
  }
}

TEST_F(CliTest, NoProfileIsWritten) {
  MakeFile("in/a.jpg");
  const SCliResult result = Run({"-q", "-o", Path("page.htm"), Path("in")});
  EXPECT_EQ(result.m_nStatus, 0);
  EXPECT_EQ(FolderContents(Path("config")), QStringList{});
}

TEST_F(CliTest, PageThatCannotBeWrittenExitsWithOne) {
  MakeFile("in/a.jpg");
  MakeFolder("folder");
  struct SCase {
    const char* m_name;
    QByteArray m_output;
  };
  const SCase cases[] = {{"an existing folder", Path("folder")}, {"ends in a separator", Path("fresh/")}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    const SCliResult result = Run({"-o", c.m_output, Path("in")});
    EXPECT_EQ(result.m_nStatus, 1);
    EXPECT_EQ(result.m_out, "");
    const QByteArray message = "pemtar-cli: Errer Lv.3: データの書き込みに失敗しました。\npemtar-cli: ";
    // If the prefix did not match and the output is shorter than it, mid() gives an empty array,
    // so the checks below fail without reading past the end.
    EXPECT_TRUE(result.m_err.startsWith(message)) << result.m_err.constData();
    // The system's reason, on a line of its own.
    const QByteArray reason = result.m_err.mid(message.size());
    // More than one byte means that there is text before the line end.
    EXPECT_GT(reason.size(), 1);
    EXPECT_TRUE(reason.endsWith('\n'));
    EXPECT_EQ(reason.count('\n'), 1);
  }
  // A failed write must not leave a temporary file in the folder it was aimed at.
  EXPECT_EQ(FolderContents(Path("folder")), QStringList{});
}

// The file size limit plays the full disk: a page of 40 entries is far longer than 4096 bytes, so
// writing fails partway, after some of it may have gone out.
TEST_F(CliTest, FullDiskKeepsThePreviousPage) {
  for (int i = 0; i < 40; ++i) MakeFile("in/photo" + QByteArray::number(i) + ".jpg");
  MakeFolder("web");
  const QByteArray page = Path("web/page.htm");
  WriteFile(page, "the previous page");
  CCliRunner runner = m_runner;
  runner.SetFileSizeLimit(4096);
  const SCliResult result = runner.Run({"-q", "-o", page, Path("in")});
  EXPECT_EQ(result.m_nStatus, 1);
  EXPECT_TRUE(result.m_err.startsWith("pemtar-cli: Errer Lv.3: データの書き込みに失敗しました。\n"))
      << result.m_err.constData();
  EXPECT_EQ(ReadFile(page), "the previous page");
  // The old page has to be the only file left, so the partly written one is gone as well.
  EXPECT_EQ(FolderContents(Path("web")), QStringList{"page.htm"});
}

TEST_F(CliTest, OpenHandsTheWrittenPageToTheDesktop) {
  MakeFile("in/a.jpg");
  // A stand-in for xdg-open that notes what it was given.
  const QByteArray opened = Path("opened");
  MakeFolder("bin");
  // The script writes to a .part file and then renames it, so "opened" appears only when complete
  // and the polling below cannot read half a path. The path sits in single quotes and so must
  // contain none itself.
  WriteFile(Path("bin/xdg-open"),
            "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".part' && mv '" + opened + ".part' '" + opened + "'\n");
  // Without the execute bit the search through PATH would pass over this file and could reach a
  // real xdg-open.
  ASSERT_TRUE(QFile::setPermissions(QFile::decodeName(Path("bin/xdg-open")),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  CCliRunner runner = m_runner;
  // The folder goes in front of the inherited PATH, which is kept because the script still needs
  // mv.
  runner.SetEnvironment("PATH", Path("bin") + ':' + qgetenv("PATH"));
  runner.SetWorkingFolder(m_root);

  // The output path is relative to the working folder, but both the printed line and the argument
  // handed to the opener are expected as the full path.
  const SCliResult result = runner.Run({"-q", "--open", "-o", "web/page.htm", Path("in")});
  EXPECT_EQ(result.m_nStatus, 0);
  EXPECT_EQ(result.m_out, Path("web/page.htm") + '\n');
  // The opener may still be running when the program has ended, so its result is awaited for up to
  // 30 seconds, looking every 20 milliseconds.
  QElapsedTimer waited;
  waited.start();
  while (!Exists("opened") && waited.elapsed() < 30000) QThread::msleep(20);
  ASSERT_TRUE(Exists("opened"));
  EXPECT_EQ(ReadFile(opened), Path("web/page.htm"));
}
