/*
 * Runs the command line program on small folder trees and checks how it answers: its exit status,
 * the exact bytes on both output streams, and whether a page was left behind. The tests build
 * their input with MakeFile and MakeFolder, pass arguments through Run, then compare the result or
 * read the written page back. Status 0 stands for success, 2 for a refused command line or path, 3
 * for too many extensions and 4 for a result with something missing. A working folder or user set
 * on m_runner stays in force for the later runs of the same test, so it is set before the runs
 * that need it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayList>

#include "CliTest.h"

namespace {

// Ends each entry with a newline, the last one too, so comparing with the program's whole output
// also checks order, repeats and the final newline. An empty list gives empty text. Working in
// bytes keeps names that are not UTF-8 intact.
QByteArray Lines(const QByteArrayList& entries) {
  QByteArray text;
  for (const QByteArray& entry : entries) text += entry + '\n';
  return text;
}

}  // namespace

TEST_F(CliTest, HelpAndVersionPrintOnStandardOutput) {
  const SCliResult help = Run({"--help"});
  EXPECT_EQ(help.m_nStatus, 0);
  EXPECT_TRUE(help.m_out.startsWith("Usage: pemtar-cli [options] PATH...\n")) << help.m_out.constData();
  for (const char* option : {"--output", "--types", "--codepage", "--list", "--no-subfolders", "--taken", "--no-duration"}) {
    EXPECT_TRUE(help.m_out.contains(option)) << option;
  }
  EXPECT_EQ(help.m_err, "");

  const SCliResult version = Run({"--version"});
  EXPECT_EQ(version.m_nStatus, 0);
  // The macro is joined to its neighbours at compile time, so the build must define it as a quoted
  // string literal, not as bare digits.
  EXPECT_EQ(version.m_out, "pemtar-cli " PEMTAR_VERSION "\n");
}

TEST_F(CliTest, BadUsageExitsWithTwoAndWritesNothing) {
  MakeFile("in/a.jpg");
  const QByteArray out = Path("out.htm");
  const QByteArray in = Path("in");
  struct SCase {
    const char* m_name;
    std::vector<QByteArray> m_arguments;
    const char* m_errorPart;
  };
  // The last member is only a fragment the message must contain, usually the offending option or
  // value, so the rest of the wording can change without touching this table.
  const SCase cases[] = {
      {"unknown option", {"--bogus", in}, "Unknown option '--bogus'."},
      {"unknown short option", {"-k", in}, "Unknown option '-k'."},
      {"size both ways", {"--size", "--no-size", in}, "--size and --no-size"},
      {"created both ways", {"--no-created", "--created", in}, "--created and --no-created"},
      {"updated both ways", {"--updated", "--no-updated", in}, "--updated and --no-updated"},
      {"taken both ways", {"--no-taken", "--taken", in}, "--taken and --no-taken"},
      {"dimensions both ways", {"--dimensions", "--no-dimensions", in}, "--dimensions and --no-dimensions"},
      {"duration both ways", {"--duration", "--no-duration", in}, "--duration and --no-duration"},
      {"all both ways", {"--all", "--no-all", in}, "--all and --no-all"},
      {"subfolders both ways", {"--subfolders", "--no-subfolders", in}, "--subfolders"},
      {"unknown link style", {"--links", "sideways", in}, "sideways"},
      {"unknown name style", {"--names", "full", in}, "full"},
      {"unknown type", {"--types", "gif,png", in}, "png"},
      {"type in capitals", {"--types", "GIF", in}, "GIF"},
      {"empty item in types", {"--types", "gif,,jpg", in}, "--types"},
      {"unknown code page", {"--codepage", "latin1", in}, "latin1"},
      {"value missing", {in, "-o"}, "-o"},
      {"no path", {}, "PATH"},
      {"list with open", {"--list", "--open", in}, "--open"},
      {"output not UTF-8", {"-o", Path("\xff.htm"), in}, "UTF-8"},
      {"interval without watch", {"--watch-interval", "5", in}, "--watch-interval is for --watch"},
      {"interval of nothing", {"--watch", "--watch-interval", "0", in}, "1 to 86400"},
      {"watch a list", {"--watch", "--list", in}, "--watch"},
      {"watch standard output", {"--watch", "-o", "-", in}, "--watch"},
      {"options file missing", {"--options-file", Path("none.conf"), in}, "none.conf"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    // A save path comes first, so a row cannot fail merely for lack of one. A row with its own -o
    // adds it after this one: "watch standard output" runs as -o out.htm --watch -o - in.
    std::vector<QByteArray> arguments{"-o", out};
    arguments.insert(arguments.end(), c.m_arguments.begin(), c.m_arguments.end());
    const SCliResult result = Run(arguments);
    EXPECT_EQ(result.m_nStatus, 2);
    EXPECT_EQ(result.m_out, "");
    EXPECT_TRUE(result.m_err.startsWith("pemtar-cli: ")) << result.m_err.constData();
    EXPECT_TRUE(result.m_err.contains(c.m_errorPart)) << result.m_err.constData();
    // Usage errors point to the help text, unlike the refusals in the later tests, whose whole
    // message is compared and holds no such hint.
    EXPECT_TRUE(result.m_err.contains("--help")) << result.m_err.constData();
    EXPECT_FALSE(Exists("out.htm"));
    // The row whose output name is not UTF-8 could leave a file under two names: the raw byte
    // 0xFF, or the bytes EF BF BD, which are U+FFFD, the character a lossy decoding puts in its
    // place. Neither may appear.
    EXPECT_FALSE(Exists("\xff.htm"));
    EXPECT_FALSE(Exists("\xef\xbf\xbd.htm"));
  }
}

// These runs leave out --no-config, so a stored save path would count; the test's fresh profile
// holds none. An empty -o must end in the same message as no -o at all.
TEST_F(CliTest, EmptySavePathIsRefused) {
  MakeFile("in/a.jpg");
  struct SCase {
    const char* m_name;
    std::vector<QByteArray> m_arguments;
  };
  // Nothing stored, and nothing given or an empty path given.
  const SCase cases[] = {{"none stored", {Path("in")}}, {"empty given", {"-o", "", Path("in")}}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    const SCliResult result = Run(c.m_arguments);
    EXPECT_EQ(result.m_nStatus, 2);
    EXPECT_EQ(result.m_err, "pemtar-cli: Errer Lv.1: 保存パスが指定されていません。\n");
    EXPECT_EQ(result.m_out, "");
  }
}

TEST_F(CliTest, TooManyCommasAbandonTheDrop) {
  MakeFile("in/a.jpg");
  struct SCase {
    int m_nCommas;
    int m_nStatus;
  };
  // With no type ticked, the other field's commas are all there are.
  for (const SCase c : {SCase{1000, 3}, SCase{999, 0}}) {
    SCOPED_TRACE(c.m_nCommas);
    // The limit is on commas, not on the items between them: "jpg" with 999 commas splits into
    // 1000 pieces, all but the first empty, and is still accepted, while one comma more is
    // refused.
    const QByteArray other = "jpg" + QByteArray(c.m_nCommas, ',');
    for (const char* mode : {"--list", "-q"}) {
      SCOPED_TRACE(mode);
      const SCliResult result =
          Run({mode, "--types", "", "--no-all", "--other", other, "-o", Path("out.htm"), Path("in")});
      EXPECT_EQ(result.m_nStatus, c.m_nStatus);
      if (c.m_nStatus == 3) {
        EXPECT_EQ(result.m_err,
                  "pemtar-cli: Errer Lv.2: 拡張子の種類が、９９９を超えました。\n"
                  "pemtar-cli: 対策: 著者に連絡し最大個数を増やしてもらうか、あきらめてください(ToT)\n");
        EXPECT_EQ(result.m_out, "");
        // This relies on the row with 1000 commas running first. Both rows share one folder, and
        // the accepted -q run leaves a page at this path.
        EXPECT_FALSE(Exists("out.htm"));
      } else {
        EXPECT_EQ(result.m_err, "");
      }
    }
  }
}

TEST_F(CliTest, ListKeepsTheDropOrderAndScansDepthFirst) {
  const QByteArray oddName = "\xff\xfe odd.jpg";  // not UTF-8
  MakeFile("tree/a.jpg");
  MakeFile("tree/b.txt");
  MakeFile("tree/sub/c.JPEG");
  MakeFile("tree/sub/deeper/d.jpg");
  MakeFile("tree/holiday.jpg/e.jpg");
  MakeFile("tree/" + oddName);
  MakeFile("-dash.jpg");
  MakeFile("loose.jpg");
  MakeFile("loose.txt");

  // Each folder's own entries come in name order, each subfolder's contents
  // right where the subfolder was met.
  const QByteArray tree = Path("tree");
  // The folder holiday.jpg is itself an entry because its name matches the type, and its contents
  // follow it; sub has no such name, so only its contents show. The type jpg also takes c.JPEG,
  // while b.txt is left out. The odd name comes last, as its first byte is 0xFF.
  const QByteArrayList deep = {tree + "/a.jpg",      tree + "/holiday.jpg",      tree + "/holiday.jpg/e.jpg",
                               tree + "/sub/c.JPEG", tree + "/sub/deeper/d.jpg", tree + '/' + oddName};
  // Without subfolders, holiday.jpg is still listed as an entry of tree, but e.jpg inside it is
  // not.
  const QByteArrayList shallow = {tree + "/a.jpg", tree + "/holiday.jpg", tree + '/' + oddName};

  m_runner.SetWorkingFolder(m_root);
  // Repeats are deliberate: loose.jpg is given twice, and the odd name is both found in tree and
  // given directly. Each must be listed as often as it is met. loose.txt shows that the type
  // filter also applies to files given by path.
  const std::vector<QByteArray> drop{Path("loose.jpg"), tree, Path("loose.txt"), tree + '/' + oddName,
                                     Path("loose.jpg")};
  struct SCase {
    const char* m_subfolders;
    QByteArrayList m_scan;
  };
  for (const SCase& c : {SCase{"--subfolders", deep}, SCase{"--no-subfolders", shallow}}) {
    SCOPED_TRACE(c.m_subfolders);
    std::vector<QByteArray> arguments{"--list", "-o", Path("out.htm"), "--types", "jpg", "--no-all",
                                      c.m_subfolders};
    arguments.insert(arguments.end(), drop.begin(), drop.end());
    // After "--" a leading dash no longer marks an option. The name is relative, so it is found
    // through the working folder set above, and it is listed with its full path.
    arguments.insert(arguments.end(), {"--", "-dash.jpg"});
    const SCliResult result = Run(arguments);
    EXPECT_EQ(result.m_nStatus, 0);
    EXPECT_EQ(result.m_err, "");
    const QByteArrayList expected = QByteArrayList{Path("loose.jpg")} + c.m_scan +
                                    QByteArrayList{tree + '/' + oddName, Path("loose.jpg"), Path("-dash.jpg")};
    EXPECT_EQ(result.m_out, Lines(expected));
  }
  EXPECT_FALSE(Exists("out.htm"));
}

// Relative paths are taken against the current folder, as a file manager's
// drop would give them, so relative links come out right between them.
TEST_F(CliTest, RelativePathsGiveRelativeLinks) {
  MakeFile("photos/a.jpg");
  m_runner.SetWorkingFolder(m_root);
  const SCliResult result =
      Run({"-q", "-o", "web/page.htm", "--types", "jpg", "--no-all", "--links", "relative", "--names", "path",
           "--codepage", "utf-8", "photos/a.jpg"});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.toStdString();
  // The page was asked for by a relative path, but the path reported is absolute. The folder web
  // did not exist before, so the run had to create it.
  EXPECT_EQ(result.m_out, Path("web/page.htm") + "\n");
  const QByteArray page = ReadFile(Path("web/page.htm"));
  EXPECT_TRUE(page.contains("<IMG src=\"../photos/a.jpg\" border=\"0\">")) << page.toStdString();
  EXPECT_TRUE(page.contains(">" + Path("photos/a.jpg") + "</A>"));

  // "..", and the final "/" that completion puts after a folder, are taken
  // out as a drop would never hold them.
  m_runner.SetWorkingFolder(Path("photos"));
  const SCliResult cleaned = Run({"-q", "-o", "../web/up.htm", "--types", "jpg", "--no-all", "--links",
                                  "relative", "--no-subfolders", "--codepage", "utf-8", "../photos/", "a.jpg"});
  ASSERT_EQ(cleaned.m_nStatus, 0) << cleaned.m_err.toStdString();
  EXPECT_EQ(cleaned.m_out, Path("web/up.htm") + "\n");
  // Two cells are expected for one picture: one from scanning ../photos/, one from a.jpg given
  // directly. Both resolve to the same file, so their links must be identical.
  EXPECT_EQ(ReadFile(Path("web/up.htm")).count("<IMG src=\"../photos/a.jpg\" border=\"0\">"), 2);
}

namespace {

// A page written into standard output is all that goes there.
TEST_F(CliTest, PageOnStandardOutputIsThePageAlone) {
  MakeFile("photos/a.jpg");
  const SCliResult result = Run({"-q", "-o", "/dev/stdout", "--types", "jpg", "--no-all", "--codepage", "utf-8",
                                 Path("photos/a.jpg")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.toStdString();
  EXPECT_TRUE(result.m_out.startsWith("<!DOCTYPE HTML PUBLIC")) << result.m_out.toStdString();
  // A run normally prints the page's path once it is written. Here that line would land inside the
  // page, so the output must end with the closing tag, just as it must begin with the doctype.
  EXPECT_TRUE(result.m_out.endsWith("</HTML>\r\n"));
  EXPECT_EQ(result.m_out.count("<TABLE"), 1);
}

}  // namespace

// A text option reaches the page with its characters whole: a character
// outside the first plane is two halves inside the program, and its second
// half must not be taken for a byte that was not valid UTF-8.
TEST_F(CliTest, TextOptionsKeepTheirCharacters) {
  MakeFile("photos/a.jpg");
  struct SRow {
    const char* m_name;
    QByteArray m_title;
    QByteArray m_line;
  };
  // U+1F480 is chosen for its second UTF-16 half, 0xDC80, which equals 0xDC00 + 0x80 and so is
  // easily confused with an escaped stray byte 0x80. The second row puts such a byte right after
  // it: the character must survive and the byte become U+FFFD. The literals split before "b"
  // because a hex escape would otherwise take that letter as another digit.
  const std::vector<SRow> rows = {
      {"outside the first plane", "\xF0\x9F\x92\x80", "<TITLE>\xF0\x9F\x92\x80</TITLE>"},
      {"then a stray byte", "\xF0\x9F\x92\x80\x80", "<TITLE>\xF0\x9F\x92\x80\xEF\xBF\xBD</TITLE>"},
      {"a stray byte alone", "a\xFF" "b", "<TITLE>a\xEF\xBF\xBD" "b</TITLE>"},
      {"a byte-order mark first", "\xEF\xBB\xBFtitle", "<TITLE>\xEF\xBB\xBFtitle</TITLE>"},
      {"a byte-order mark after a stray byte", "\xFF\xEF\xBB\xBFtitle",
       "<TITLE>\xEF\xBF\xBD\xEF\xBB\xBFtitle</TITLE>"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const SCliResult result = Run({"-q", "-o", "/dev/stdout", "-t", row.m_title, "--codepage", "utf-8",
                                   Path("photos/a.jpg")});
    ASSERT_EQ(result.m_nStatus, 0) << result.m_err.toStdString();
    // The line breaks on both sides make the title match as a complete line, so extra characters
    // before or after it fail the test.
    EXPECT_TRUE(result.m_out.contains("\r\n" + row.m_line + "\r\n")) << result.m_out.toStdString();
  }
}

// A PATH that is not there is named with the system's reason and nothing is
// written: a page of it would hold only a dead link.
TEST_F(CliTest, MissingPathExitsWithTwoAndWritesNothing) {
  MakeFile("a.jpg");
  for (const char* mode : {"--list", "-q"}) {
    SCOPED_TRACE(mode);
    // The first path is good and comes before the missing one, so the empty output shows that
    // nothing is listed or written before all the paths have been checked.
    const SCliResult result = Run({mode, "-o", Path("out.htm"), Path("a.jpg"), Path("gone.jpg")});
    EXPECT_EQ(result.m_nStatus, 2);
    EXPECT_EQ(result.m_err, "pemtar-cli: " + Path("gone.jpg") + ": No such file or directory\n");
    EXPECT_EQ(result.m_out, "");
    EXPECT_FALSE(Exists("out.htm"));
  }
}

// A folder that cannot be read is named on standard error, and the scan goes
// on; what was found is written, and the status tells that something is
// missing.
TEST_F(CliTest, UnreadableFolderIsNamedAndTheRestWrittenWithFour) {
  MakeFile("tree/a.jpg");
  MakeFile("tree/locked/b.jpg");
  MakeFile("tree/z.jpg");
  MakeFolder("out");
  ASSERT_EQ(chmod(Path("tree/locked").constData(), 0), 0);
  ASSERT_EQ(chmod(Path("out").constData(), 0777), 0);
  // A temporary folder is open to its owner alone. When the tests run as root the program runs as
  // another user, who must be able to pass through this folder and write into out.
  ASSERT_EQ(chmod(m_root.constData(), 0755), 0);
  // Root reads every folder, whatever its mode.
  if (geteuid() == 0) m_runner.SetUser(65534, 65534);
  const QByteArray locked = "pemtar-cli: " + Path("tree/locked") + ": Permission denied\n";

  const std::vector<QByteArray> scan = {"--subfolders", "--types", "jpg", "--no-all"};
  std::vector<QByteArray> list = scan;
  // The locked folder is met twice, inside tree and as a path of its own, so its error is expected
  // twice. z.jpg sorts after it and shows that the scan went on.
  list.insert(list.end(), {"--list", Path("tree"), Path("tree/locked")});
  SCliResult result = Run(list);
  EXPECT_EQ(result.m_nStatus, 4);
  EXPECT_EQ(result.m_out, Lines({Path("tree/a.jpg"), Path("tree/z.jpg")}));
  EXPECT_EQ(result.m_err, locked + locked);

  std::vector<QByteArray> page = scan;
  page.insert(page.end(), {"-q", "-o", Path("out/page.htm"), Path("tree")});
  result = Run(page);
  EXPECT_EQ(result.m_nStatus, 4);
  EXPECT_EQ(result.m_err, locked);
  EXPECT_EQ(result.m_out, Path("out/page.htm") + "\n");
  const QByteArray written = ReadFile(Path("out/page.htm"));
  // The page holds one table for each picture, here a.jpg and z.jpg, so the count shows that the
  // unreadable folder added no cell.
  EXPECT_EQ(written.count("<TABLE"), 2);
}

// A name may begin with a byte-order mark, and one may follow a byte that is
// not UTF-8; both are the name's own bytes, for a path to scan and for the
// page's own path alike.
TEST_F(CliTest, NamesStartingWithAByteOrderMarkKeepIt) {
  const QByteArray first = "\xEF\xBB\xBFphoto.jpg";
  // Here the mark follows a stray byte, so a decoder that starts afresh after the bad byte would
  // meet it first and could drop it. The program would then look for a file that does not exist.
  const QByteArray afterStray = "\xFF\xEF\xBB\xBFphoto.jpg";
  MakeFile(first);
  MakeFile(afterStray);
  m_runner.SetWorkingFolder(m_root);
  const SCliResult listed = Run({"--list", "-o", "out.htm", "--types", "jpg", "--no-all", first, afterStray});
  EXPECT_EQ(listed.m_nStatus, 0) << listed.m_err.toStdString();
  EXPECT_EQ(listed.m_out, Lines({Path(first), Path(afterStray)}));

  const QByteArray page = "\xEF\xBB\xBFpage.htm";
  const SCliResult written =
      Run({"-q", "-o", page, "--types", "jpg", "--no-all", "--links", "relative", "--codepage", "utf-8", first});
  ASSERT_EQ(written.m_nStatus, 0) << written.m_err.toStdString();
  EXPECT_EQ(written.m_out, Path(page) + "\n");
  // The page and the picture share a folder, so the relative link is the bare name, and the mark's
  // three bytes must still stand in front of it.
  EXPECT_TRUE(ReadFile(Path(page)).contains("<IMG src=\"" + first + "\" border=\"0\">"));
}
