/*
 * Builds pages with CPageBuilder and compares them, line by line or byte by byte, with HTML put
 * together here from small string helpers. The fixture supplies a temporary folder, a file system
 * whose statuses can be set by hand, and recorders for the progress window and the message box, so
 * a test can check the page and the events that went with it. The cases move from whole pages to
 * single rules: table kind, size, name, link, info row, facts, cancelling, escaping. The last one
 * compares a build that reads statuses ahead on worker threads with one that reads them in turn.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "FixedZoneTime.h"
#include "MadeFacts.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "page/EntryMedia.h"
#include "page/PageBuilder.h"
#include "page/PageSettings.h"
#include "platform/LocalTime.h"
#include "platform/StatusReaderFactory.h"

namespace {

using Lines = std::vector<std::string>;
using Paths = std::vector<QByteArray>;

// The page's fixed texts as they must come out in each code page, written
// out here so the page is checked against them, not against the constants
// and the converter that made it.
struct SPageTexts {
  ECodePage m_codePage;
  const char* m_name;
  std::string m_play, m_open, m_size, m_created, m_updated;
};

// A hex escape takes in each hex digit that follows it, so these texts are joined to their figures
// at run time. Written inside one literal, "\x46" followed by "13k" would be read as the single
// escape \x4613.
const SPageTexts kCp932Texts = {ECodePage::Cp932,
                                "cp932",
                                "\x8d\xc4\x90\xb6",
                                "\x8a\x4a\x82\xad",
                                "\x83\x54\x83\x43\x83\x59\x81\x46",
                                "\x8d\xec\x90\xac\x93\xfa\x81\x46",
                                "\x8d\x58\x90\x56\x93\xfa\x81\x46"};
const SPageTexts kUtf8Texts = {ECodePage::Utf8, "utf-8", "再生", "開く", "サイズ：", "作成日：", "更新日："};

// What the builder's progress window and message box must show.
const char kCreatingPage[] = "HTMLファイルを作成しています・・・";
// The recorders compare these window texts as UTF-8 whatever the page's code page is, so a CP932
// page expects the same status line and the same box as a UTF-8 one.
const char kStoppedBox[] = "Vexbyより: 中断しました。";

// The upper rows span three columns, the most an info row without facts can have: size, created
// and updated. Info cells carry no colspan, and Spanning relies on that to rewrite the upper rows
// alone.
const std::string kCell = "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\">";
const std::string kInfoCell = "      <TD bgcolor=\"#ffffff\" align=\"center\">";

// 2000-04-01, 2000-03-15 and 2000-01-01 at noon, UTC.
constexpr std::time_t kApril1st = 954590400;
// Tests that format these times with the system's local zone still get the expected date, because
// noon UTC falls on the same calendar day in each zone less than twelve hours away from UTC.
constexpr std::time_t kMarch15th = 953121600;
constexpr std::time_t kJanuary1st = 946728000;

// Splits at CR LF, checking that no line ends in anything else.
Lines SplitLines(const QByteArray& page) {
  // A line feed without a carriage return raises the first count above the second, and a lone
  // carriage return does the same in the next check. These are EXPECT checks because the ASSERT
  // macros cannot be used in a function that returns a value.
  EXPECT_EQ(page.count('\n'), page.count("\r\n")) << "a line ends without CR LF";
  EXPECT_EQ(page.count('\r'), page.count("\r\n")) << "a CR stands alone";
  EXPECT_TRUE(page.endsWith("\r\n"));
  Lines lines;
  for (const QByteArray& line : page.split('\n'))
    lines.push_back(line.chopped(line.endsWith('\r') ? 1 : 0).toStdString());
  // Text that ends in a line feed leaves one empty piece after the split: "a\r\nb\r\n" gives "a",
  // "b" and "". Only that last piece is dropped, so an unwanted blank line anywhere else still
  // shows up in the comparison.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The helpers paste links and texts in as they are given. A caller must pass them already escaped,
// percent-encoded and in the page's code page, which keeps the expected value independent of the
// builder's own encoding.
std::string ImageCell(const std::string& link) { return kCell + "<IMG src=\"" + link + "\" border=\"0\"></TD>"; }
std::string LinkCell(const std::string& link, const std::string& text) {
  return kCell + "<A href=\"" + link + "\">" + text + "</A></TD>";
}
std::string InfoCell(const std::string& text) { return kInfoCell + text + "</TD>"; }

std::string Row(const Lines& cells) {
  std::string row = "    <TR>\r\n";
  for (const std::string& cell : cells) row += cell + "\r\n";
  return row + "    </TR>\r\n";
}

// One file's table: its first row, then the name row and the info row when given.
std::string Table(const std::string& colour, const std::string& firstCell, const Lines& nameCell = {},
                  const Lines& infoCells = {}) {
  std::string table =
      "<CENTER>\r\n<TABLE border=\"1\" bgcolor=\"" + colour + "\">\r\n   <TBODY>\r\n" + Row({firstCell});
  // An empty list means that the row is missing altogether, not that a row without cells is
  // expected.
  if (!nameCell.empty()) table += Row(nameCell);
  if (!infoCells.empty()) table += Row(infoCells);
  return table + "  </TBODY>\r\n</TABLE>\r\n<BR>\r\n</CENTER>\r\n";
}

// No line break follows <BODY>, so the first table's <CENTER> shares its line, and a page without
// tables has "<BODY></BODY>" there. The result goes through SplitLines, so expected and actual
// pages are cut up the same way.
Lines Page(const std::string& title, const Lines& tables) {
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
      "<META name=\"Vexby\" content=\"Quorvane\">\r\n<TITLE>" +
      title + "</TITLE>\r\n</HEAD>\r\n<BODY>";
  for (const std::string& table : tables) page += table;
  page += "</BODY>\r\n</HTML>\r\n";
  return SplitLines(QByteArray::fromStdString(page));
}

std::string Str(const QByteArray& bytes) { return bytes.toStdString(); }

// The page of the worked example: two files, relative links, names, size and
// update date.
void ExpectWorkedExample(const QByteArray& page, const SPageTexts& texts) {
  // These lines are written out in full instead of being made with Table and Page, so a mistake
  // shared by those helpers and the builder cannot hide here. The sizes are 12345 bytes, shown as
  // 13k, and 2048 bytes, shown as 3k. The song lies outside web/, so its relative link climbs with
  // "../".
  const Lines expected = {
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">",
      "<HTML>",
      "<HEAD>",
      "<META name=\"Vexby\" content=\"Quorvane\">",
      "<TITLE>My files</TITLE>",
      "</HEAD>",
      "<BODY><CENTER>",
      "<TABLE border=\"1\" bgcolor=\"#0000ff\">",
      "   <TBODY>",
      "    <TR>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><IMG src=\"photos/Beach.JPG\" border=\"0\"></TD>",
      "    </TR>",
      "    <TR>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><A href=\"photos/Beach.JPG\">Beach.JPG</A></TD>",
      "    </TR>",
      "    <TR>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\">" + texts.m_size + "13k</TD>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\">" + texts.m_updated + "2000/04/01</TD>",
      "    </TR>",
      "  </TBODY>",
      "</TABLE>",
      "<BR>",
      "</CENTER>",
      "<CENTER>",
      "<TABLE border=\"1\" bgcolor=\"#ffff00\">",
      "   <TBODY>",
      "    <TR>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><A href=\"../data/song.MID\">" + texts.m_play +
          "</A></TD>",
      "    </TR>",
      "    <TR>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\"><A href=\"../data/song.MID\">song.MID</A></TD>",
      "    </TR>",
      "    <TR>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\">" + texts.m_size + "3k</TD>",
      "      <TD bgcolor=\"#ffffff\" align=\"center\">" + texts.m_updated + "2000/03/15</TD>",
      "    </TR>",
      "  </TBODY>",
      "</TABLE>",
      "<BR>",
      "</CENTER>",
      "</BODY>",
      "</HTML>",
  };
  // Guards the list above against an edit that adds or drops a line by accident.
  ASSERT_EQ(expected.size(), 42u);
  // The comparison by lines gives a readable difference when it fails. The one on the joined bytes
  // below also settles the line ends and the very end of the page.
  EXPECT_EQ(SplitLines(page), expected);
  std::string joined;
  for (const std::string& line : expected) joined += line + "\r\n";
  EXPECT_EQ(page, QByteArray::fromStdString(joined));
}

// Builders are made afresh for each build, while the progress and box recorders last for the whole
// test. Tests that check the events of several builds therefore make recorders of their own inside
// the loop.
class PageBuilderTest : public ::testing::Test {
 protected:
  QByteArray Build(const Paths& fileList, const QByteArray& title, int nPath, int nFileName, int bSize, int bCreateDay,
                   int bRenewalDay, ECodePage codePage = ECodePage::Cp932) {
    CPageBuilder builder(m_fileSystem, SystemLocalTime(), m_progress, m_box, codePage);
    return builder.BuildPage(CFileList(fileList), SavePath(), title, nPath, nFileName, bSize, bCreateDay, bRenewalDay);
  }
  // Only the kind of a file decides its table: no name row, no info row.
  QByteArray BuildBare(const Paths& fileList) { return Build(fileList, "", 0, 2, 0, 0, 0); }

  // Relative links are worked out from the folder of this path, web/. BuildPage returns the page
  // as bytes, and the tests look at those rather than at a file under this name.
  QByteArray SavePath() const { return m_tmp.PathOf("web/list.htm"); }
  // Only forms a path and creates nothing. Tests that switch the info row off can use it for files
  // that do not exist, and InWeb("") gives the folder's path with its closing slash.
  QByteArray InWeb(const QByteArray& relative) const { return m_tmp.PathOf("web/" + relative); }
  std::string Status() const { return std::string("1:status ") + kCreatingPage; }

  CTempFolder m_tmp;
  CCountingFileSystem m_fileSystem;
  CScriptedProgressFactory m_progress;
  CRecordingMessageBox m_box;
};

TEST_F(PageBuilderTest, WorkedExampleHasFortyTwoLines) {
  m_tmp.MakeFolder("web");
  const QByteArray beach = m_tmp.WriteFile("web/photos/Beach.JPG", QByteArray(12345, 'p'));
  const QByteArray song = m_tmp.WriteFile("data/song.MID", QByteArray(2048, 's'));
  CTempFolder::SetWriteTime(beach, kApril1st);
  CTempFolder::SetWriteTime(song, kMarch15th);
  // Both code pages are built from the same two files and must differ in the fixed texts alone.
  for (const SPageTexts& texts : {kCp932Texts, kUtf8Texts}) {
    SCOPED_TRACE(texts.m_name);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    CPageBuilder builder(m_fileSystem, SystemLocalTime(), progress, box, texts.m_codePage);
    const QByteArray page = builder.BuildPage({beach, song}, SavePath(), "My files", 0, 0, 1, 0, 1);
    ExpectWorkedExample(page, texts);
    // After each finished table the builder polls for a cancel and then reports the share done,
    // here 1 of 2 as 50 and 2 of 2 as 100.
    EXPECT_EQ(progress.Events(), Lines({"1:open", "1:range 0 100", Status(), "1:poll", "1:progress 50", "1:poll",
                                        "1:progress 100", "1:close"}));
    EXPECT_TRUE(box.Messages().empty());
  }
}

TEST_F(PageBuilderTest, EmptyListGivesEightLines) {
  const Lines expected = {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">",
                          "<HTML>",
                          "<HEAD>",
                          "<META name=\"Vexby\" content=\"Quorvane\">",
                          "<TITLE>Empty</TITLE>",
                          "</HEAD>",
                          "<BODY></BODY>",
                          "</HTML>"};
  EXPECT_EQ(SplitLines(Build({}, "Empty", 0, 0, 1, 1, 1)), expected);
  // With no entries there is nothing to poll for or report, so the window is opened, set up and
  // closed straight away.
  EXPECT_EQ(m_progress.Events(), Lines({"1:open", "1:range 0 100", Status(), "1:close"}));
}

TEST_F(PageBuilderTest, KindsDecideColourAndFirstRow) {
  struct SRow {
    QByteArray m_name;
    const char* m_colour;
    enum { kImage, kPlay, kOpen } m_cell;
  };
  // The whole extension counts, without regard to case: .jpeg is an image but .jpe is not, and
  // .mpeg plays while .mp4 only opens. In "my.files/readme" the dot belongs to the folder, so the
  // file has no extension and falls into the last group.
  const std::vector<SRow> rows = {
      {"a.jpeg", "#0000ff", SRow::kImage},         {"a.jpg", "#0000ff", SRow::kImage},
      {"a.bmp", "#0000ff", SRow::kImage},          {"a.gif", "#0000ff", SRow::kImage},
      {"PHOTO.JPG", "#0000ff", SRow::kImage},      {"a.wav", "#ffff00", SRow::kPlay},
      {"a.wave", "#ffff00", SRow::kPlay},          {"a.mp3", "#ffff00", SRow::kPlay},
      {"a.mid", "#ffff00", SRow::kPlay},           {"a.midi", "#ffff00", SRow::kPlay},
      {"a.mpg", "#999999", SRow::kPlay},           {"a.mpeg", "#999999", SRow::kPlay},
      {"CLIP.MPEG", "#999999", SRow::kPlay},       {"a.avi", "#999999", SRow::kPlay},
      {"a.mov", "#999999", SRow::kPlay},           {"a.move", "#999999", SRow::kPlay},
      {"a.html", "#cc0000", SRow::kOpen},          {"a.htm", "#cc0000", SRow::kOpen},
      {"a.png", "#cc0000", SRow::kOpen},           {"a.jpe", "#cc0000", SRow::kOpen},
      {"a.mp4", "#cc0000", SRow::kOpen},           {"README", "#cc0000", SRow::kOpen},
      {"my.files/readme", "#cc0000", SRow::kOpen},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name.constData());
    const std::string link = Str(row.m_name);
    const std::string cell = row.m_cell == SRow::kImage  ? ImageCell(link)
                             : row.m_cell == SRow::kPlay ? LinkCell(link, kCp932Texts.m_play)
                                                         : LinkCell(link, kCp932Texts.m_open);
    EXPECT_EQ(SplitLines(BuildBare({InWeb(row.m_name)})), Page("", {Table(row.m_colour, cell)}));
  }
}

TEST_F(PageBuilderTest, FolderInTheListIsClassifiedByItsNameAndItsStatusRead) {
  const QByteArray folder = m_tmp.MakeFolder("web/holiday.jpg");
  const Lines lines = SplitLines(Build({folder}, "", 0, 2, 1, 0, 0));
  // Six head lines, the body line and the table's opening put the image cell at index 10 and the
  // info cell at index 13. The count is asserted first because the lines below index into the
  // vector.
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[10], ImageCell("holiday.jpg"));
  // A folder's own size depends on the file system that holds it, so only the label in front of
  // the figure is compared.
  EXPECT_EQ(lines[13].substr(0, kInfoCell.size() + kCp932Texts.m_size.size()), kInfoCell + kCp932Texts.m_size);
}

TEST_F(PageBuilderTest, SizeIsThousandsRoundedUpAndSixtyFourBit) {
  struct SRow {
    QByteArray m_name;
    qint64 m_size;
    const char* m_shown;
  };
  // A "k" is 1000 bytes and any remainder rounds up: 1000 gives 1k, 1001 gives 2k, and 0 stays 0k.
  // The last row is larger than a signed 32-bit number can hold, so a size narrowed on its way
  // would show.
  const std::vector<SRow> rows = {{"s0.dat", 0, "0k"},
                                  {"s999.dat", 999, "1k"},
                                  {"s1000.dat", 1000, "1k"},
                                  {"s1001.dat", 1001, "2k"},
                                  {"s3g.dat", 3000000000LL, "3000000k"}};
  Paths fileList;
  Lines tables;
  for (const SRow& row : rows) {
    const QByteArray path = m_tmp.WriteFile("web/" + row.m_name);
    // Sets the length without writing any contents, which makes the file of three billion bytes
    // practical in a test.
    ASSERT_EQ(::truncate(path.constData(), row.m_size), 0);
    fileList.push_back(path);
    tables.push_back(Table("#cc0000", LinkCell(Str(row.m_name), kCp932Texts.m_open), {},
                           {InfoCell(kCp932Texts.m_size + row.m_shown)}));
  }
  EXPECT_EQ(SplitLines(Build(fileList, "", 0, 2, 1, 0, 0)), Page("", tables));
}

TEST_F(PageBuilderTest, NameStyles) {
  const QByteArray beach = InWeb("photos/Beach.JPG");
  struct SRow {
    int m_nFileName;
    Lines m_nameCell;
  };
  // Style 0 shows the bare name and 1 the path as listed. Other values, tested with 2 and -1,
  // leave the name row out, and the link stays the same in either shown style.
  const std::vector<SRow> rows = {{0, {LinkCell("photos/Beach.JPG", "Beach.JPG")}},
                                  {1, {LinkCell("photos/Beach.JPG", Str(beach))}},
                                  {2, {}},
                                  {-1, {}}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_nFileName);
    EXPECT_EQ(SplitLines(Build({beach}, "", 0, row.m_nFileName, 0, 0, 0)),
              Page("", {Table("#0000ff", ImageCell("photos/Beach.JPG"), row.m_nameCell)}));
  }
}

TEST_F(PageBuilderTest, LinkStyles) {
  const QByteArray beach = InWeb("photos/Beach.JPG");
  struct SRow {
    int m_nPath;
    std::string m_link;
  };
  // Only 1 asks for the absolute path; other values fall back to a relative link. This differs
  // from the name styles, where an unknown value removes the row.
  const std::vector<SRow> rows = {
      {0, "photos/Beach.JPG"}, {1, Str(beach)}, {-1, "photos/Beach.JPG"}, {2, "photos/Beach.JPG"}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_nPath);
    EXPECT_EQ(SplitLines(Build({beach}, "", row.m_nPath, 0, 0, 0, 0)),
              Page("", {Table("#0000ff", ImageCell(row.m_link), {LinkCell(row.m_link, "Beach.JPG")})}));
  }
}

TEST_F(PageBuilderTest, FlagsChooseTheInfoCells) {
  const QByteArray file = InWeb("a.txt");
  SFileStatus status;
  status.m_size = 1500;
  // The created date is taken from ctime and the updated date from mtime. The two lie months
  // apart, so exchanging them would show in the page.
  status.m_ctime = kJanuary1st;
  status.m_mtime = kApril1st;
  // The status is set by hand and no file is written, since a real file's ctime cannot be chosen
  // by a test.
  m_fileSystem.SetStatus(file, status);
  const std::string size = InfoCell(kCp932Texts.m_size + "2k");
  const std::string created = InfoCell(kCp932Texts.m_created + "2000/01/01");
  const std::string updated = InfoCell(kCp932Texts.m_updated + "2000/04/01");
  struct SRow {
    int m_bSize, m_bCreateDay, m_bRenewalDay;
    Lines m_cells;
  };
  // A box counts as ticked only when it is exactly 1: {2, 1, -1} shows the created date alone, and
  // {2, 2, 2} shows no info row. The cells keep the order size, created, updated.
  const std::vector<SRow> rows = {{0, 0, 0, {}},     {0, 0, 1, {updated}},  {1, 1, 1, {size, created, updated}},
                                  {1, 0, 0, {size}}, {2, 1, -1, {created}}, {2, 2, 2, {}}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.m_bSize << "," << row.m_bCreateDay << "," << row.m_bRenewalDay);
    EXPECT_EQ(SplitLines(Build({file}, "", 0, 2, row.m_bSize, row.m_bCreateDay, row.m_bRenewalDay)),
              Page("", {Table("#cc0000", LinkCell("a.txt", kCp932Texts.m_open), {}, row.m_cells)}));
  }
}

TEST_F(PageBuilderTest, UnreadableStatusDropsTheInfoRow) {
  // All three boxes are ticked, yet a file whose status cannot be read gets no info row at all,
  // rather than a row with empty or zero values. Its first row and name row stay.
  EXPECT_EQ(SplitLines(Build({InWeb("gone.mid")}, "", 0, 0, 1, 1, 1)),
            Page("", {Table("#ffff00", LinkCell("gone.mid", kCp932Texts.m_play), {LinkCell("gone.mid", "gone.mid")})}));
}

// The facts row's labels, written out as for the page's other texts.
struct SFactTexts {
  ECodePage m_codePage;
  std::string m_taken, m_dimensions, m_by, m_duration;
};
const SFactTexts kCp932Facts = {ECodePage::Cp932, "\x8e\x42\x89\x65\x93\xfa\x81\x46", "\x90\xa1\x96\x40\x81\x46",
                                "\x81\x7e", "\x92\xb7\x82\xb3\x81\x46"};
const SFactTexts kUtf8Facts = {ECodePage::Utf8, "撮影日：", "寸法：", "×", "長さ："};

// The upper rows of `table` spanning `columns` cells.
std::string Spanning(std::string table, int columns) {
  const std::string usual = "colspan=\"3\"";
  // The search resumes one byte further on because the replacement may be the same text. With
  // three columns it would otherwise find the same place for ever.
  for (size_t at = table.find(usual); at != std::string::npos; at = table.find(usual, at + 1))
    table.replace(at, usual.size(), "colspan=\"" + std::to_string(columns) + "\"");
  return table;
}

class FactsRowTest : public PageBuilderTest {
 protected:
  // Only a.jpg is given a status. Entries under another name, such as gone.jpg, have none, which
  // lets one test show facts without size or dates.
  void SetUp() override {
    SFileStatus status;
    status.m_size = 1500;
    status.m_ctime = kJanuary1st;
    status.m_mtime = kApril1st;
    m_fileSystem.SetStatus(InWeb("a.jpg"), status);
  }
  // One entry, named, with the facts its media give.
  QByteArray BuildWithFacts(const QByteArray& entry, const SMediaFacts& facts, SPageSettings settings,
                            ECodePage codePage = ECodePage::Cp932) {
    // Forces the name row, which NamedTable always expects, whatever the caller's settings say.
    settings.m_nFileName = 0;
    // One element for the one entry in the list below. The vector is declared before the builder
    // that gets a pointer to it, so it is destroyed after the builder.
    std::vector<SEntryMedia> media(1);
    media[0].m_facts = facts;
    CPageBuilder builder(m_fileSystem, SystemLocalTime(), m_progress, m_box, codePage);
    builder.UseMedia(&media);
    return builder.BuildPage({entry}, SavePath(), settings);
  }
  static SPageSettings Boxes(int bSize, int bRenewalDay, int bTaken, int bDimensions, int bDuration) {
    SPageSettings settings;
    settings.m_bSize = bSize;
    // The created date stays off, so at most five cells can appear: size, updated and the three
    // facts.
    settings.m_bCreateDay = 0;
    settings.m_bRenewalDay = bRenewalDay;
    settings.m_bTaken = bTaken;
    settings.m_bDimensions = bDimensions;
    settings.m_bDuration = bDuration;
    return settings;
  }
  // A fact is left out when its values say nothing: a day of zeros, a width or height of 0, or a
  // duration of -1. A duration of 0 is a known length and shows as 0:00.
  static SMediaFacts Facts(int year, int month, int day, int width, int height, qint64 durationMs) {
    return MadeFacts(year, month, day, width, height, durationMs);
  }
  std::string NamedTable(const std::string& entry, int columns, const Lines& cells) {
    return Spanning(Table("#0000ff", ImageCell(entry), {LinkCell(entry, entry)}, cells), columns);
  }
};

TEST_F(FactsRowTest, CellsFollowTheBoxesAndWhatTheFactsSay) {
  const SMediaFacts every = Facts(2021, 3, 7, 4032, 3024, 3725000);
  const SMediaFacts none;
  for (const SFactTexts& texts : {kCp932Facts, kUtf8Facts}) {
    const SPageTexts& page = texts.m_codePage == ECodePage::Cp932 ? kCp932Texts : kUtf8Texts;
    const std::string size = InfoCell(page.m_size + "2k");
    const std::string updated = InfoCell(page.m_updated + "2000/04/01");
    const std::string taken = InfoCell(texts.m_taken + "2021/03/07");
    const std::string dimensions = InfoCell(texts.m_dimensions + "4032" + texts.m_by + "3024");
    // 3725000 ms are 3725 seconds, which is one hour, two minutes and five seconds.
    const std::string duration = InfoCell(texts.m_duration + "1:02:05");
    struct SRow {
      const char* m_name;
      const char* m_entry;
      SPageSettings m_settings;
      SMediaFacts m_facts;
      int m_nColumns;
      Lines m_cells;
    };
    // With a fact box ticked, the upper rows span as many columns as the info row has cells, and
    // at least one. The count follows the cells shown, not the boxes: in the fourth row four boxes
    // are ticked, but the day and the length are unknown, so the span is 2. An unread status takes
    // away size and date but leaves the facts.
    const std::vector<SRow> rows = {
        {"every cell, in order", "a.jpg", Boxes(1, 1, 1, 1, 1), every, 5,
         {size, updated, taken, dimensions, duration}},
        {"facts alone", "a.jpg", Boxes(0, 0, 1, 1, 1), every, 3, {taken, dimensions, duration}},
        {"one fact box", "a.jpg", Boxes(1, 0, 0, 1, 0), every, 2, {size, dimensions}},
        {"a fact with nothing to say is left out", "a.jpg", Boxes(1, 1, 1, 0, 1), Facts(0, 0, 0, 640, 480, -1), 2,
         {size, updated}},
        {"a half-known size says nothing", "a.jpg", Boxes(0, 0, 0, 1, 0), Facts(0, 0, 0, 640, 0, -1), 1, {}},
        {"no cell at all, no info row", "a.jpg", Boxes(0, 0, 1, 1, 1), none, 1, {}},
        {"an unread status keeps the facts", "gone.jpg", Boxes(1, 1, 0, 1, 0), every, 1, {dimensions}},
    };
    for (const SRow& row : rows) {
      SCOPED_TRACE(std::string(row.m_name) + (texts.m_codePage == ECodePage::Cp932 ? " cp932" : " utf-8"));
      EXPECT_EQ(SplitLines(BuildWithFacts(InWeb(row.m_entry), row.m_facts, row.m_settings, texts.m_codePage)),
                Page("", {NamedTable(row.m_entry, row.m_nColumns, row.m_cells)}));
    }
  }
}

TEST_F(FactsRowTest, WithEveryFactBoxOffThePageIsAsWithoutFacts) {
  const SMediaFacts every = Facts(2021, 3, 7, 4032, 3024, 3725000);
  for (const char* entry : {"a.jpg", "gone.jpg"}) {
    SCOPED_TRACE(entry);
    // The duration box is 2, which is not 1 and so counts as off. With no fact box on, known facts
    // must not change a byte of the page.
    const QByteArray page = BuildWithFacts(InWeb(entry), every, Boxes(1, 1, 0, 0, 2));
    EXPECT_EQ(page, Build({InWeb(entry)}, "", 0, 0, 1, 0, 1));
    // The image row and the name row keep the usual span of three, even though a.jpg shows only
    // two info cells and gone.jpg none.
    EXPECT_EQ(page.count("colspan=\"3\""), 2);
  }
}

TEST_F(FactsRowTest, LengthsAndDaysAsPlayersAndCalendarsShowThem) {
  struct SRow {
    SMediaFacts m_facts;
    std::string m_cell;
  };
  // Each row knows one fact, so one cell is expected although all three fact boxes are ticked.
  // Lengths are cut to whole seconds, not rounded: 59999 ms shows 0:59. Hours appear from 3600000
  // ms on, and 36061500 ms is 10 hours, 1 minute and 1 second. A year below 1000 is padded to four
  // digits.
  const std::vector<SRow> rows = {
      {Facts(0, 0, 0, 0, 0, 0), kUtf8Facts.m_duration + "0:00"},
      {Facts(0, 0, 0, 0, 0, 59999), kUtf8Facts.m_duration + "0:59"},
      {Facts(0, 0, 0, 0, 0, 60000), kUtf8Facts.m_duration + "1:00"},
      {Facts(0, 0, 0, 0, 0, 3599999), kUtf8Facts.m_duration + "59:59"},
      {Facts(0, 0, 0, 0, 0, 3600000), kUtf8Facts.m_duration + "1:00:00"},
      {Facts(0, 0, 0, 0, 0, 36061500), kUtf8Facts.m_duration + "10:01:01"},
      {Facts(812, 12, 31, 0, 0, -1), kUtf8Facts.m_taken + "0812/12/31"},
      {Facts(2024, 10, 1, 0, 0, -1), kUtf8Facts.m_taken + "2024/10/01"},
      {Facts(0, 0, 0, 1, 65535, -1), kUtf8Facts.m_dimensions + "1×65535"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_cell);
    EXPECT_EQ(SplitLines(BuildWithFacts(InWeb("a.jpg"), row.m_facts, Boxes(0, 0, 1, 1, 1), ECodePage::Utf8)),
              Page("", {NamedTable("a.jpg", 1, {InfoCell(row.m_cell)})}));
  }
}

// The progress moves after each finished table, and a cancel is told at
// once, after the table being built, which stays in the page.
TEST_F(PageBuilderTest, ProgressAndCancel) {
  const Paths fileList = {InWeb("a.jpg"), InWeb("b.jpg"), InWeb("c.jpg")};
  const Lines allTables = {Table("#0000ff", ImageCell("a.jpg")), Table("#0000ff", ImageCell("b.jpg")),
                           Table("#0000ff", ImageCell("c.jpg"))};
  const std::string stopped = std::string("box ") + kStoppedBox;
  struct SRow {
    const char* m_name;
    // Polls are counted from 1, and there is one poll after each table, so a cancel at poll n
    // leaves n tables in the page.
    int m_cancelAtPoll;  // 0: never
    size_t m_tables;
    Lines m_events;  // after open, range and status
  };
  // The percentage is cut to a whole number, so three files give 33, 66 and 100. A cancelled poll
  // is followed by the box and not by a progress step, even when the last table is already done.
  const std::vector<SRow> rows = {
      {"no cancel",
       0,
       3,
       {"1:poll", "1:progress 33", "1:poll", "1:progress 66", "1:poll", "1:progress 100", "1:close"}},
      {"cancel at the first of three", 1, 1, {"1:poll cancel", stopped, "1:close"}},
      {"cancel at the last",
       3,
       3,
       {"1:poll", "1:progress 33", "1:poll", "1:progress 66", "1:poll cancel", stopped, "1:close"}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    // The box writes into the progress window's own event list, so the order between the two can
    // be checked: the box must come up before the window closes.
    box.LogInto(&progress.Events());
    progress.CancelAtPoll(row.m_cancelAtPoll);
    CPageBuilder builder(m_fileSystem, SystemLocalTime(), progress, box, ECodePage::Cp932);
    const QByteArray page = builder.BuildPage(CFileList(fileList), SavePath(), "", 0, 2, 0, 0, 0);
    // The page of a stopped build is still complete: the first tables followed by the closing
    // tags.
    EXPECT_EQ(SplitLines(page), Page("", Lines(allTables.begin(), allTables.begin() + row.m_tables)));
    Lines events = {"1:open", "1:range 0 100", Status()};
    events.insert(events.end(), row.m_events.begin(), row.m_events.end());
    EXPECT_EQ(progress.Events(), events);
    for (const SShownMessage& message : box.Messages()) EXPECT_EQ(message.m_buttons, EMessageButtons::Ok);
  }
}

// Entries of one folder share its link; an entry of another folder must
// get its own, also when the two folders' names differ in one byte only.
TEST_F(PageBuilderTest, EachEntryIsLinkedThroughItsOwnFolder) {
  struct SRow {
    const char* m_name;
    Paths m_entries;
    Lines m_links;
  };
  // These lists would catch a folder's link reused by mistake. f1 and f2 have equal lengths, data
  // and date differ only in the last letter, and returning to a folder after another one must not
  // keep the other's link.
  const std::vector<SRow> rows = {
      {"folders of one length", {InWeb("f1/a.jpg"), InWeb("f2/b.jpg")}, {"f1/a.jpg", "f2/b.jpg"}},
      {"back to the first folder",
       {InWeb("f1/a.jpg"), InWeb("f2/b.jpg"), InWeb("f1/c.jpg")},
       {"f1/a.jpg", "f2/b.jpg", "f1/c.jpg"}},
      {"into a subfolder and out", {InWeb("a.jpg"), InWeb("s/b.jpg"), InWeb("c.jpg")}, {"a.jpg", "s/b.jpg", "c.jpg"}},
      {"outside the page's folder",
       {m_tmp.PathOf("data/x.jpg"), m_tmp.PathOf("date/y.jpg"), InWeb("z.jpg")},
       {"../data/x.jpg", "../date/y.jpg", "z.jpg"}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    Lines tables;
    for (const std::string& link : row.m_links) tables.push_back(Table("#0000ff", ImageCell(link)));
    EXPECT_EQ(SplitLines(BuildBare(row.m_entries)), Page("", tables));
  }
}

// Dates are the days of the zone the page is made in, each from its own time.
TEST_F(PageBuilderTest, DatesAreDaysOfTheLocalZone) {
  const QByteArray file = InWeb("a.txt");
  SFileStatus status;
  status.m_ctime = 954547200;      // 2000-04-01 00:00:00 UTC
  status.m_mtime = 954547200 - 1;  // a second before
  m_fileSystem.SetStatus(file, status);
  struct SRow {
    const char* m_name;
    qint64 m_offset;
    std::string m_created, m_updated;
  };
  // The two times are one second apart on either side of midnight UTC. Nine hours east they are
  // 09:00:00 and 08:59:59 on 1 April, five hours west 19:00:00 and 18:59:59 on 31 March, so only
  // UTC splits them into two days.
  const std::vector<SRow> rows = {{"UTC", 0, "2000/04/01", "2000/03/31"},
                                  {"nine hours east", 9 * 3600, "2000/04/01", "2000/04/01"},
                                  {"five hours west", -5 * 3600, "2000/03/31", "2000/03/31"}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const CFixedZoneTime zone(row.m_offset);
    CPageBuilder builder(m_fileSystem, zone, m_progress, m_box, ECodePage::Cp932);
    EXPECT_EQ(SplitLines(builder.BuildPage({file}, SavePath(), "", 0, 2, 0, 1, 1)),
              Page("", {Table("#cc0000", LinkCell("a.txt", kCp932Texts.m_open), {},
                              {InfoCell(kCp932Texts.m_created + row.m_created),
                               InfoCell(kCp932Texts.m_updated + row.m_updated)})}));
  }
}

// Names from anywhere (an unpacked archive, say) must neither break the page
// nor run in it, and every link must lead to its file.
TEST_F(PageBuilderTest, NamesAreEscapedAndLinksEncoded) {
  struct SRow {
    const char* m_name;
    QByteArray m_entry;  // below web/
    ECodePage m_codePage;
    std::string m_link;
    std::string m_nameText;
  };
  // The link and the shown name follow different rules. "%", "#" and "?" would change what a link
  // means, so they are percent-encoded there but stay as they are in the name. A colon in the
  // first segment would make a browser read "img-09:" as a scheme, hence "./" in front; after a
  // slash it is harmless. A byte that is not UTF-8 keeps its value in the link, as %FF, while the
  // name can only show U+FFFD.
  const std::vector<SRow> rows = {
      {"markup characters", "a&b<c>\"d.jpg", ECodePage::Cp932, "a&amp;b&lt;c&gt;&quot;d.jpg",
       "a&amp;b&lt;c&gt;&quot;d.jpg"},
      {"url characters", "a%b#c?d.jpg", ECodePage::Cp932, "a%25b%23c%3Fd.jpg", "a%b#c?d.jpg"},
      {"control bytes", "x\x01y\x7F.jpg", ECodePage::Cp932, "x%01y%7F.jpg", "x\x01y\x7F.jpg"},
      {"colon in the name", "img-09:10:10.jpg", ECodePage::Cp932, "./img-09:10:10.jpg", "img-09:10:10.jpg"},
      {"colon in the first folder", "sub:1/a.jpg", ECodePage::Cp932, "./sub:1/a.jpg", "a.jpg"},
      {"colon after the first segment", "photos/a:b.jpg", ECodePage::Cp932, "photos/a:b.jpg", "a:b.jpg"},
      {"space", "k l.jpg", ECodePage::Cp932, "k l.jpg", "k l.jpg"},
      {"japanese in cp932", "写真.jpg", ECodePage::Cp932, "\x8e\xca\x90\x5e.jpg", "\x8e\xca\x90\x5e.jpg"},
      {"japanese in utf-8", "写真.jpg", ECodePage::Utf8, "写真.jpg", "写真.jpg"},
      {"character cp932 cannot hold", "\xF0\x9F\x98\x80.jpg", ECodePage::Cp932, "%F0%9F%98%80.jpg",
       "&#128512;.jpg"},
      // These go into CP932 but come back as other characters, ¥ even as a
      // backslash, which would split the link.
      {"characters cp932 holds one way only", "¥¢£¬—‖‾−〜.jpg", ECodePage::Cp932,
       "%C2%A5%C2%A2%C2%A3%C2%AC%E2%80%94%E2%80%96%E2%80%BE%E2%88%92%E3%80%9C.jpg",
       "&#165;&#162;&#163;&#172;&#8212;&#8214;&#8254;&#8722;&#12316;.jpg"},
      {"emoji in utf-8", "\xF0\x9F\x98\x80.jpg", ECodePage::Utf8, "\xF0\x9F\x98\x80.jpg", "\xF0\x9F\x98\x80.jpg"},
      {"invalid utf-8 in cp932", "bad\xFF.jpg", ECodePage::Cp932, "bad%FF.jpg", "bad&#65533;.jpg"},
      {"invalid utf-8 in utf-8", "bad\xFF.jpg", ECodePage::Utf8, "bad%FF.jpg", "bad\xEF\xBF\xBD.jpg"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(SplitLines(Build({InWeb(row.m_entry)}, "", 0, 0, 0, 0, 0, row.m_codePage)),
              Page("", {Table("#0000ff", ImageCell(row.m_link), {LinkCell(row.m_link, row.m_nameText)})}));
  }
}

// A CP932 page links to what it cannot hold by the UTF-8 bytes, which a
// browser takes as they are, and shows it as a character reference. HTML
// reads &#128; to &#159; as other characters, so those show as U+FFFD. A
// UTF-8 page holds everything as it is.
TEST_F(PageBuilderTest, CharactersTheCodePageCannotHold) {
  struct SRow {
    const char* m_name;
    QByteArray m_entry;  // below web/
    std::string m_cp932Link, m_cp932Text;
  };
  // The bytes C2 80 to C2 9F are U+0080 to U+009F, so the first three rows test both ends of that
  // range and the first character after it. In the mixed row the characters that CP932 holds stay
  // as their own bytes between the encoded ones. A folder's name appears in the link only.
  const std::vector<SRow> rows = {
      {"first C1 control", "\xC2\x80.jpg", "%C2%80.jpg", "&#65533;.jpg"},
      {"last C1 control", "\xC2\x9F.jpg", "%C2%9F.jpg", "&#65533;.jpg"},
      {"after the C1 controls", "\xC2\xA0.jpg", "%C2%A0.jpg", "&#160;.jpg"},
      {"euro sign", "€.jpg", "%E2%82%AC.jpg", "&#8364;.jpg"},
      {"mixed with held characters", "写\xC2\x85真\xF0\x9F\x98\x80.jpg", "\x8e\xca%C2%85\x90\x5e%F0%9F%98%80.jpg",
       "\x8e\xca&#65533;\x90\x5e&#128512;.jpg"},
      {"in a folder's name", "\xC2\x90/a.jpg", "%C2%90/a.jpg", "a.jpg"},
  };
  // The temporary folder's path goes into the absolute links unencoded, so the expected values
  // hold only while that path has no character that the link encoder would change.
  const std::string web = Str(InWeb(""));
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    for (const ECodePage codePage : {ECodePage::Cp932, ECodePage::Utf8}) {
      const bool bCp932 = codePage == ECodePage::Cp932;
      const std::string tail = bCp932 ? row.m_cp932Link : Str(row.m_entry);
      // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole entry.
      const std::string name = Str(row.m_entry.mid(row.m_entry.lastIndexOf('/') + 1));
      const std::string text = bCp932 ? row.m_cp932Text : name;
      for (const int nPath : {0, 1}) {
        SCOPED_TRACE(std::string(bCp932 ? "cp932 " : "utf-8 ") + (nPath == 1 ? "absolute" : "relative"));
        const std::string link = nPath == 1 ? web + tail : tail;
        EXPECT_EQ(SplitLines(Build({InWeb(row.m_entry)}, "", nPath, 0, 0, 0, 0, codePage)),
                  Page("", {Table("#0000ff", ImageCell(link), {LinkCell(link, text)})}));
      }
    }
  }
}

// A browser reads "\" as "/" and strips spaces from both ends of a link, so
// those bytes are encoded in either link style, and the name shows them all.
TEST_F(PageBuilderTest, LinksKeepBackslashesAndEdgeSpaces) {
  struct SRow {
    const char* m_name;
    QByteArray m_entry;  // below web/
    std::string m_relative;
    std::string m_absoluteTail;  // after the web folder's own path and "/"
    std::string m_nameText;
  };
  // Only the outermost space at an end of the link is encoded, since an inner one is no longer at
  // the edge: "  b  " becomes "%20 b %20". In an absolute link the folder's path comes first, so a
  // leading space is already inside the link and stays. A lone space is both first and last, and
  // is encoded once.
  const std::vector<SRow> rows = {
      {"backslash", "back\\slash.jpg", "back%5Cslash.jpg", "back%5Cslash.jpg", "back\\slash.jpg"},
      {"climbing backslashes", "..\\..\\etc.jpg", "..%5C..%5Cetc.jpg", "..%5C..%5Cetc.jpg", "..\\..\\etc.jpg"},
      {"backslash folder", "a\\b/c.jpg", "a%5Cb/c.jpg", "a%5Cb/c.jpg", "c.jpg"},
      {"leading space", " a.jpg", "%20a.jpg", " a.jpg", " a.jpg"},
      {"trailing space", "tail ", "tail%20", "tail%20", "tail "},
      {"folder with a leading space", " lead/a.jpg", "%20lead/a.jpg", " lead/a.jpg", "a.jpg"},
      {"spaces at both ends", "  b  ", "%20 b %20", "  b %20", "  b  "},
      {"space alone", " ", "%20", "%20", " "},
      {"inner spaces stay", "k l.jpg", "k l.jpg", "k l.jpg", "k l.jpg"},
  };
  const std::string web = Str(InWeb(""));
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    for (const int nPath : {0, 1}) {
      SCOPED_TRACE(nPath);
      const std::string link = nPath == 1 ? web + row.m_absoluteTail : row.m_relative;
      // Names such as "tail " have no .jpg ending, so they are expected as plain files with an
      // open link and the matching colour.
      const bool bImage = row.m_entry.endsWith(".jpg");
      const std::string cell = bImage ? ImageCell(link) : LinkCell(link, kCp932Texts.m_open);
      EXPECT_EQ(SplitLines(Build({InWeb(row.m_entry)}, "", nPath, 0, 0, 0, 0)),
                Page("", {Table(bImage ? "#0000ff" : "#cc0000", cell, {LinkCell(link, row.m_nameText)})}));
    }
  }
}

TEST_F(PageBuilderTest, TitleIsConvertedButNotEscaped) {
  struct SRow {
    const char* m_name;
    QByteArray m_title;
    ECodePage m_codePage;
    std::string m_line;
  };
  // The title is placed in the page as it was typed, so markup in it takes effect. It still goes
  // through the code page conversion, with the same character references and U+FFFD that names
  // get.
  const std::vector<SRow> rows = {
      {"empty", "", ECodePage::Cp932, "<TITLE></TITLE>"},
      {"markup stays", "<b>&\"x\"</b>", ECodePage::Cp932, "<TITLE><b>&\"x\"</b></TITLE>"},
      {"japanese in cp932", "日本語", ECodePage::Cp932, "<TITLE>\x93\xfa\x96\x7b\x8c\xea</TITLE>"},
      {"japanese in utf-8", "日本語", ECodePage::Utf8, "<TITLE>日本語</TITLE>"},
      {"emoji in cp932", "\xF0\x9F\x98\x80", ECodePage::Cp932, "<TITLE>&#128512;</TITLE>"},
      {"c1 control in cp932", "a\xC2\x80", ECodePage::Cp932, "<TITLE>a&#65533;</TITLE>"},
      {"invalid utf-8 in cp932", "a\xFF", ECodePage::Cp932, "<TITLE>a&#65533;</TITLE>"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const Lines lines = SplitLines(Build({}, row.m_title, 0, 0, 0, 0, 0, row.m_codePage));
    // The list is empty, so the page has its eight fixed lines, and the title is the fifth of
    // them.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], row.m_line);
  }
}

}  // namespace

// Holds the builder up at its first date, so the workers reading ahead go as
// far ahead of it as they may.
class CSlowFirstDate : public ILocalTime {
 public:
  QByteArray FormatDate(qint64 secondsSinceEpoch) const override {
    // The exchange returns the old value, so exactly one call sees false and sleeps for 200 ms,
    // even if several threads ask at once. The flag is mutable because FormatDate is const.
    if (!m_bWaited.exchange(true)) usleep(200 * 1000);
    return SystemLocalTime().FormatDate(secondsSinceEpoch);
  }

 private:
  mutable std::atomic<bool> m_bWaited{false};
};

// A long list has its statuses read ahead on worker threads; the page must be
// the one that reading them one by one gives, also when the build stops early.
TEST_F(PageBuilderTest, StatusesReadAheadGiveTheSamePage) {
  Paths files;
  for (int i = 0; i < 3000; ++i) {
    // Neighbouring entries lie in different folders, and each file has a length of its own, i * 7
    // bytes. A status given to the wrong entry can therefore change the size shown.
    const QByteArray name = "f" + QByteArray::number(i % 3) + "/n" + QByteArray::number(i) + ".jpg";
    files.push_back(m_tmp.WriteFile(name, QByteArray(i * 7, 'x')));
  }
  // Listed seven times, more than are read ahead at once, so the room of
  // the statuses the builder is done with is used again.
  Paths fileList;
  for (int copy = 0; copy < 7; ++copy) fileList.insert(fileList.end(), files.begin(), files.end());
  // The vanished file comes last, after 21000 readable entries, so only the build that runs to the
  // end reaches it.
  fileList.push_back(m_tmp.PathOf("gone.jpg"));
  ASSERT_TRUE(SystemStatusReaders().IsThreadSafe());

  // 0 never cancels, 1500 stops within the first copy of the list, and 20000 within the seventh,
  // long after statuses began to be read ahead.
  for (int cancelAt : {0, 1500, 20000}) {
    SCOPED_TRACE(cancelAt);
    CScriptedProgressFactory aheadProgress, oneByOneProgress;
    aheadProgress.CancelAtPoll(cancelAt);
    oneByOneProgress.CancelAtPoll(cancelAt);
    CRecordingMessageBox aheadBox, oneByOneBox;
    // Made anew in each round, so each build that reads ahead is held up once.
    const CSlowFirstDate slowFirstDate;
    CPageBuilder ahead(SystemFileSystem(), slowFirstDate, aheadProgress, aheadBox, ECodePage::Utf8,
                       &SystemStatusReaders());
    // The reference build gets no status readers, and its date formatter has no delay. Both
    // builders read the same files on disk, and CSlowFirstDate passes on the system's dates, so
    // the pages must match byte for byte.
    CPageBuilder oneByOne(m_fileSystem, SystemLocalTime(), oneByOneProgress, oneByOneBox, ECodePage::Utf8);
    const QByteArray page = ahead.BuildPage(CFileList(fileList), SavePath(), "t", 0, 0, 1, 1, 1);
    EXPECT_EQ(page, oneByOne.BuildPage(CFileList(fileList), SavePath(), "t", 0, 0, 1, 1, 1));
    EXPECT_EQ(page.count("<TABLE"), cancelAt == 0 ? 21001 : cancelAt);
    // 2999 * 7 bytes is 21k; the vanished file has no info row.
    EXPECT_EQ(page.contains(QByteArray(kUtf8Texts.m_size.c_str()) + "21k<"), cancelAt != 1500);
    EXPECT_EQ(page.count(kUtf8Texts.m_size.c_str()), cancelAt == 0 ? 21000 : cancelAt);
  }
}
