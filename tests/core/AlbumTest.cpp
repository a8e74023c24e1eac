#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "media/MediaMakers.h"
#include "media/ThumbnailMaker.h"
#include "output/PageJob.h"
#include "page/PageBuilder.h"
#include "platform/LocalTime.h"
#include "platform/StopSignals.h"
#include "platform/SystemTexts.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"
#include "selection/MainChoices.h"

namespace {

using Paths = std::vector<QByteArray>;
using Snapshot = std::map<QByteArray, QByteArray>;

// Writes a few bytes for every picture, as a thumbnail of 40 by 30.
class CFakeThumbnails : public IThumbnailMaker {
 public:
  SThumbnail MakeThumbnail(int, int, int destination, const std::atomic<bool>*, int) override {
    SThumbnail made;
    made.m_result = EThumbnail::Made;
    made.m_nWidth = 40;
    made.m_nHeight = 30;
    if (::write(destination, "thumb", 5) != 5) made.m_result = EThumbnail::WriteFailed;
    return made;
  }
};

QByteArray FromCp932(const QByteArray& bytes) {
  iconv_t convert = iconv_open("UTF-8", "CP932");
  QByteArray out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char* to = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  iconv(convert, &in, &inLeft, &to, &outLeft);
  iconv_close(convert);
  out.truncate(out.size() - static_cast<qsizetype>(outLeft));
  return out;
}

// A path with its "." and ".." parts taken out, as a browser resolves a link.
QByteArray Normalized(const QByteArray& path) {
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  return '/' + parts.join('/');
}

bool Exists(const QByteArray& path) {
  struct stat status;
  return ::lstat(path.constData(), &status) == 0;
}

// One page as its links lead: every href and src made a full path.
struct SPage {
  QByteArray m_path;
  QByteArray m_text;
  Paths m_entries;  // the files its tables link, once each
  Paths m_trail;    // the pages its way up links, in order
  Paths m_cards;    // the pages its folders' cards link, in order
  Paths m_covers;   // what the cards show
  QByteArray Folder() const {
    return m_entries.empty() ? QByteArray() : m_entries.front().left(m_entries.front().lastIndexOf('/'));
  }
};

class AlbumTest : public ::testing::Test {
 protected:
  // Qt cannot remove a name that is not UTF-8, so that folder goes here.
  ~AlbumTest() override {
    ::unlink(m_tmp.PathOf("photos/\xff\xfe bytes/raw.mp3").constData());
    ::rmdir(m_tmp.PathOf("photos/\xff\xfe bytes").constData());
  }

  // The tree: a loose file, a dropped folder whose folders have names that
  // need care in a link, one with only a folder in it, and one with
  // nothing the types take.
  void MakeTree() {
    m_tmp.WriteFile("loose.mpg");
    const QByteArray names[] = {"photos/a.jpg",
                                "photos/b.htm",
                                "photos/2024/x.jpg",
                                "photos/2024/京都 #1/y.jpg",
                                "photos/2024/京都 #1/z.mp3",
                                "photos/ q?\"'%&<b> /odd.jpg",
                                "photos/\xff\xfe bytes/raw.mp3",
                                "photos/deep/er/f.jpg",
                                "photos/deep/er/g.mpg",
                                "photos/empty/readme.doc"};
    for (const QByteArray& name : names) m_tmp.WriteFile(name);
  }

  CFileList Drop(const Paths& dropped) {
    SMainChoices choices;
    choices.m_bEx_jpg = 1;
    choices.m_bEx_mp3 = 1;
    choices.m_bEx_mpg = 1;
    choices.m_bEx_html = 1;
    choices.m_bFile_SubAll = 1;
    CExtensionFilter filter;
    filter.RefreshFilter(choices);
    CFileList fileList;
    CRecordingMessageBox box;
    EXPECT_EQ(TakeDrop(CFileList(dropped), filter, 1, SystemFileSystem(), box, &fileList), kDropTaken);
    return fileList;
  }
  CFileList Tree() { return Drop({m_tmp.PathOf("loose.mpg"), m_tmp.PathOf("photos")}); }

  SPageSettings Settings(int linkStyle = 0, int perPage = 0) const {
    SPageSettings settings;
    settings.m_sPath = QFile::decodeName(m_tmp.PathOf("out/index.htm"));
    settings.m_sTitle = QStringLiteral("旅 <i>2024</i>");
    settings.m_nPath = linkStyle;
    settings.m_nPerPage = perPage;
    settings.m_bAlbums = 1;
    return settings;
  }

  bool Run(const CFileList& list, const SPageSettings& settings, IProgressFactory& progress, IFileSystem& fileSystem,
           CRecordingMessageBox& box, ECodePage codePage = ECodePage::Utf8, const SMediaMakers& makers = {}) {
    CPageJob job(fileSystem, SystemLocalTime(), progress, box, codePage, nullptr, makers);
    return job.Run(list, settings).Written();
  }
  bool Run(const CFileList& list, const SPageSettings& settings, ECodePage codePage = ECodePage::Utf8,
           const SMediaMakers& makers = {}) {
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    const bool bWritten = Run(list, settings, progress, SystemFileSystem(), box, codePage, makers);
    EXPECT_TRUE(box.Messages().empty());
    // The tables' bar moves on over every folder's pages, to the end.
    const std::vector<int>& positions = progress.Positions();
    const auto full = std::find(positions.begin(), positions.end(), 100);
    EXPECT_TRUE(full != positions.end() && std::is_sorted(positions.begin(), full)) << "the bar went back";
    return bWritten;
  }

  // The link in an attribute as the file it names.
  QByteArray Target(const QByteArray& pagePath, QByteArray link, ECodePage codePage) const {
    link.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    if (codePage == ECodePage::Cp932) link = FromCp932(link);
    link = QByteArray::fromPercentEncoding(link);
    if (link.startsWith('/')) return Normalized(link);
    return Normalized(pagePath.left(pagePath.lastIndexOf('/')) + '/' + link);
  }

  static Paths LinksIn(const QByteArray& text, const char* pattern) {
    Paths links;
    const QRegularExpression expression(QString::fromLatin1(pattern));
    // Latin-1 keeps every byte as one character, whatever the code page.
    QRegularExpressionMatchIterator it = expression.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) links.push_back(it.next().captured(1).toLatin1());
    return links;
  }

  // The first page and every folder's page, read as their links lead.
  std::vector<SPage> Pages(ECodePage codePage) const {
    Paths paths = {m_tmp.PathOf("out/index.htm")};
    for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf("out/index_files")))
      if (CCompanionFolder::ParseAlbumPageName(name)) paths.push_back(m_tmp.PathOf("out/index_files/" + name));
    std::vector<SPage> pages;
    const QByteArray pageFolder = m_tmp.PathOf("out/index_files/");
    for (const QByteArray& path : paths) {
      SPage page;
      page.m_path = path;
      page.m_text = CTempFolder::ReadFile(path);
      const auto targets = [&](const QByteArray& part, const char* pattern) {
        Paths found;
        for (const QByteArray& link : LinksIn(part, pattern)) found.push_back(Target(path, link, codePage));
        return found;
      };
      const qsizetype trailEnd = page.m_text.indexOf("</DIV>", page.m_text.indexOf("pemtar-trail"));
      if (page.m_text.contains("pemtar-trail"))
        page.m_trail = targets(page.m_text.mid(page.m_text.indexOf("pemtar-trail"),
                                               trailEnd - page.m_text.indexOf("pemtar-trail")),
                               "href=\"([^\"]*)\"");
      for (const QByteArray& card : LinksIn(page.m_text, "(?s)(class=\"pemtar-folder\">.*?</TABLE>)")) {
        const Paths links = targets(card, "href=\"([^\"]*)\"");
        if (!links.empty()) page.m_cards.push_back(links.front());
        const Paths covers = targets(card, "src=\"([^\"]*)\"");
        page.m_covers.push_back(covers.empty() ? QByteArray() : covers.front());
      }
      for (const QByteArray& target : targets(page.m_text, "(?:href|src)=\"([^\"]*)\"")) {
        EXPECT_TRUE(Exists(target)) << path.constData() << " links the missing " << target.constData();
        const bool bPage = target == paths.front() || target.startsWith(pageFolder);
        if (!bPage && std::find(page.m_entries.begin(), page.m_entries.end(), target) == page.m_entries.end())
          page.m_entries.push_back(target);
      }
      pages.push_back(std::move(page));
    }
    return pages;
  }

  Snapshot Take() const {
    Snapshot files;
    for (const QByteArray& relative : {QByteArray("out"), QByteArray("out/index_files")}) {
      for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf(relative))) {
        QFile file(QFile::decodeName(m_tmp.PathOf(relative + '/' + name)));
        files[relative + '/' + name] = file.open(QIODevice::ReadOnly) ? file.readAll() : "(not a file)";
      }
    }
    return files;
  }

  CTempFolder m_tmp;
};

TEST_F(AlbumTest, AlbumNamesOfOurFormOnly) {
  const QByteArray key(20, 'a');
  const QByteArray page = "/x/index.html";
  EXPECT_EQ(CCompanionFolder::AlbumPageName(key, 1, 7, page), "index.html.album-" + key + ".g7.html");
  EXPECT_EQ(CCompanionFolder::AlbumPageName(key, 3, 1, page), "index.html.album-" + key + "-3.g1.html");
  // A page's name too long to leave room gives way to a hash, and the
  // name still parses back to its set.
  const QByteArray longPage = "/x/" + QByteArray(200, 'n') + ".htm";
  const QByteArray longName = CCompanionFolder::AlbumPageName(key, 99999999, 999999999999, longPage);
  EXPECT_LE(longName.size(), 255);
  CCompanionFolder::SPageName parts;
  ASSERT_TRUE(CCompanionFolder::ParseAlbumPageName(longName, nullptr, nullptr, &parts));
  EXPECT_EQ(parts.m_set, CCompanionFolder::AlbumSetOf(longPage));
  EXPECT_EQ(parts.m_generation, 999999999999);
  struct SRow {
    QByteArray m_name;
    int m_number;  // 0 for a name that is not an album page's
    const char* m_set;
    qint64 m_generation;
  };
  const SRow rows[] = {
      {"index.htm.album-" + key + ".g1.htm", 1, "index.htm", 1},
      {"index.htm.album-" + key + "-2.g12.htm", 2, "index.htm", 12},
      // A set's name may hold anything, an album's form too.
      {"a.album-" + key + ".g1.htm.album-" + key + "-4.g3.htm", 4, nullptr, 3},
      {"album-" + key + ".htm", 1, "", 0},
      {"album-" + key + "-2.htm", 2, "", 0},
      {".album-" + key + ".g1.htm", 0, nullptr, 0},
      {"index.htm.album-" + key + ".g0.htm", 0, nullptr, 0},
      {"index.htm.album-" + key + ".g01.htm", 0, nullptr, 0},
      {"index.htm.album-" + key + "-1.g1.htm", 0, nullptr, 0},
      {"index.htm.album-" + key + ".htm", 0, nullptr, 0},
      {"index.htm.album-" + key + ".g1.htm.bak", 0, nullptr, 0},
      {"album-" + key + "-1.htm", 0, nullptr, 0},
      {"album-" + key + "-02.htm", 0, nullptr, 0},
      {"album-" + key.left(19) + ".htm", 0, nullptr, 0},
      {"album-" + key + "a.htm", 0, nullptr, 0},
      {"album-" + QByteArray(20, 'A') + ".htm", 0, nullptr, 0},
      {"album-" + key + ".htm.bak", 0, nullptr, 0},
      {"album-notes.htm", 0, nullptr, 0},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name.constData());
    int number = 0;
    CCompanionFolder::SPageName found;
    EXPECT_EQ(CCompanionFolder::ParseAlbumPageName(row.m_name, nullptr, &number, &found), row.m_number != 0);
    if (row.m_number != 0) {
      EXPECT_EQ(number, row.m_number);
      EXPECT_EQ(found.m_generation, row.m_generation);
      if (row.m_set) EXPECT_EQ(found.m_set, row.m_set);
    }
    EXPECT_EQ(CCompanionFolder::IsOwnName(row.m_name), row.m_number != 0);
    // No name is both a folder's page and a page of a set.
    if (row.m_number != 0) EXPECT_FALSE(CCompanionFolder::ParsePageName(row.m_name, nullptr));
  }
}

// Together the pages hold the one page's entries, each once, on the page
// of its own folder; every link, the way up and the cards lead where they
// say, whatever the folders are named, in both link styles and code pages.
TEST_F(AlbumTest, EachEntryOnItsFoldersPageAndEveryLinkLeads) {
  MakeTree();
  const CFileList list = Tree();
  Paths listed;
  for (QByteArrayView entry : list) listed.push_back(Normalized(entry.toByteArray()));
  std::sort(listed.begin(), listed.end());
  const QByteArray photos = m_tmp.PathOf("photos");
  struct SRow {
    const char* m_name;
    int m_linkStyle;
    ECodePage m_codePage;
  };
  for (const SRow& row : {SRow{"relative, utf-8", 0, ECodePage::Utf8}, SRow{"absolute, utf-8", 1, ECodePage::Utf8},
                          SRow{"relative, cp932", 0, ECodePage::Cp932}, SRow{"absolute, cp932", 1, ECodePage::Cp932}}) {
    SCOPED_TRACE(row.m_name);
    ASSERT_TRUE(Run(list, Settings(row.m_linkStyle), row.m_codePage));
    const std::vector<SPage> pages = Pages(row.m_codePage);
    // The first, then photos, 2024, 京都 #1, the odd one, the bytes, deep
    // and deep/er; "empty" holds nothing the types take.
    ASSERT_EQ(pages.size(), 8u);

    Paths shown;
    std::set<QByteArray> folders;
    std::map<QByteArray, const SPage*> byPath;
    for (const SPage& page : pages) {
      byPath[page.m_path] = &page;
      shown.insert(shown.end(), page.m_entries.begin(), page.m_entries.end());
      for (const QByteArray& entry : page.m_entries)
        EXPECT_EQ(entry.left(entry.lastIndexOf('/')), page.Folder()) << page.m_path.constData();
      if (!page.m_entries.empty()) {
        EXPECT_TRUE(folders.insert(page.Folder()).second) << "two pages of one folder";
      }
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, listed);

    const SPage& first = pages.front();
    EXPECT_EQ(first.m_entries, Paths{m_tmp.PathOf("loose.mpg")});
    ASSERT_EQ(first.m_cards.size(), 1u);
    const SPage& top = *byPath.at(first.m_cards[0]);
    EXPECT_EQ(top.Folder(), photos);
    EXPECT_EQ(top.m_trail, Paths{first.m_path});
    // Subfolders in name order, each card leading to the folder's page.
    ASSERT_EQ(top.m_cards.size(), 4u);
    const QByteArray cardFolders[] = {"photos/ q?\"'%&<b> ", "photos/2024", "photos/deep", "photos/\xff\xfe bytes"};
    for (size_t i = 0; i < top.m_cards.size(); ++i) {
      const SPage& card = *byPath.at(top.m_cards[i]);
      if (cardFolders[i] != "photos/deep") {
        EXPECT_EQ(card.Folder(), m_tmp.PathOf(cardFolders[i])) << i;
      }
      EXPECT_EQ(card.m_trail, (Paths{first.m_path, top.m_path})) << i;
    }
    // Down to the deepest folder through one that holds only a folder.
    const SPage& deep = *byPath.at(top.m_cards[2]);
    EXPECT_TRUE(deep.m_entries.empty());
    ASSERT_EQ(deep.m_cards.size(), 1u);
    const SPage& er = *byPath.at(deep.m_cards[0]);
    EXPECT_EQ(er.Folder(), m_tmp.PathOf("photos/deep/er"));
    EXPECT_EQ(er.m_trail, (Paths{first.m_path, top.m_path, deep.m_path}));
    // A folder's page opens at once, its pictures loaded as they come into view.
    EXPECT_TRUE(top.m_text.contains("a.jpg\" border=\"0\" loading=\"lazy\">"));
    // The folder's own name is text, not markup, and the current one no link.
    EXPECT_TRUE(byPath.at(top.m_cards[0])->m_text.contains("<STRONG> q?&quot;'%&amp;&lt;b&gt; </STRONG>"));
  }
}

// A card counts the kinds of the folder's whole tree and shows the
// thumbnail of its first picture in name order, looked for below too; with
// no thumbnail, a folder mark.
TEST_F(AlbumTest, CardsCountTheTreeAndShowItsFirstPicture) {
  for (const char* name : {"photos/a.htm", "photos/trip/b.mp3", "photos/trip/z.mpg", "photos/trip/day1/d.jpg",
                           "photos/trip/day1/c.jpg", "photos/trip/zz.jpg", "photos/plain/n.htm"})
    m_tmp.WriteFile(name, QByteArray("\xff\xd8\xff\xe0 JFIF"));
  const CFileList list = Drop({m_tmp.PathOf("photos")});
  CFakeThumbnails thumbnails;
  SPageSettings settings = Settings();
  settings.m_bThumbnail = 1;
  ASSERT_TRUE(Run(list, settings, ECodePage::Utf8, SMediaMakers{&thumbnails, nullptr, nullptr}));
  std::vector<SPage> pages = Pages(ECodePage::Utf8);
  std::map<QByteArray, const SPage*> byPath;
  for (const SPage& page : pages) byPath[page.m_path] = &page;
  const SPage& first = pages.front();
  ASSERT_EQ(first.m_cards.size(), 1u);
  EXPECT_TRUE(first.m_text.contains("写真 3・音 1・動画 1・他 2")) << first.m_text.constData();
  const SPage& top = *byPath.at(first.m_cards[0]);
  ASSERT_EQ(top.m_cards.size(), 2u);
  EXPECT_TRUE(top.m_text.contains(">plain</A><BR>他 1<")) << top.m_text.constData();
  EXPECT_TRUE(top.m_text.contains(">trip</A><BR>写真 3・音 1・動画 1<"));
  // Apart from the entries' tables, which the viewer counts as the page's entries.
  EXPECT_FALSE(top.m_text.contains("<CENTER>\r\n<TABLE border=\"1\" bgcolor=\"#009900\""));
  EXPECT_TRUE(top.m_covers[0].isEmpty());
  EXPECT_TRUE(top.m_text.contains("📁"));
  // c.jpg comes before d.jpg, and day1 before zz.jpg.
  const SPage& day1 = *byPath.at(byPath.at(top.m_cards[1])->m_cards[0]);
  const qsizetype c = day1.m_text.indexOf("c.jpg");
  ASSERT_GE(c, 0);
  const Paths thumbnailsOfDay1 = LinksIn(day1.m_text, "<IMG src=\"([^\"]*)\"");
  ASSERT_FALSE(thumbnailsOfDay1.empty());
  EXPECT_EQ(top.m_covers[1], Target(day1.m_path, thumbnailsOfDay1.front(), ECodePage::Utf8));
  EXPECT_EQ(first.m_covers[0], top.m_covers[1]);
  EXPECT_TRUE(top.m_covers[1].startsWith(m_tmp.PathOf("out/index_files/")));

  // Without thumbnails every card shows the mark.
  settings.m_bThumbnail = 0;
  ASSERT_TRUE(Run(list, settings));
  for (const SPage& page : Pages(ECodePage::Utf8))
    for (const QByteArray& cover : page.m_covers) EXPECT_TRUE(cover.isEmpty()) << page.m_path.constData();
}

// Pages of N within each folder: a folder of 250 has three pages of its
// own, linked to each other, each with the way up; its cards only on the
// first. Without albums the page is the one page, byte for byte.
TEST_F(AlbumTest, PagesOfNWithinEachFolderAndOffIsTheOnePage) {
  // Sizes that tell the entries apart, so each table is seen to show its own.
  for (int i = 0; i < 250; ++i)
    m_tmp.WriteFile("photos/big/p" + QByteArray::number(1000 + i) + ".jpg", QByteArray(i * 1000 + 1, 'x'));
  m_tmp.WriteFile("photos/big/sub/s.jpg");
  m_tmp.WriteFile("photos/t.jpg");
  const CFileList list = Drop({m_tmp.PathOf("photos")});
  SPageSettings settings = Settings(0, 100);
  settings.m_bSize = 1;
  ASSERT_TRUE(Run(list, settings));
  Paths names = CTempFolder::SortedNames(m_tmp.PathOf("out/index_files"));
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const QByteArray& n) { return !CCompanionFolder::ParseAlbumPageName(n); }),
              names.end());
  // photos, big and its two more pages, sub.
  ASSERT_EQ(names.size(), 5u);
  int seconds = 0;
  for (const QByteArray& name : names) {
    int number = 0;
    ASSERT_TRUE(CCompanionFolder::ParseAlbumPageName(name, nullptr, &number));
    if (number == 1) continue;
    ++seconds;
    const QByteArray text = CTempFolder::ReadFile(m_tmp.PathOf("out/index_files/" + name));
    EXPECT_TRUE(text.contains("pemtar-trail"));
    EXPECT_TRUE(text.contains("pemtar-pages"));
    EXPECT_FALSE(text.contains("pemtar-folder")) << "the cards are on the first page only";
  }
  EXPECT_EQ(seconds, 2);
  int sized = 0;
  for (const SPage& page : Pages(ECodePage::Utf8)) {
    EXPECT_LE(page.m_entries.size(), 100u);
    const QRegularExpression table(QStringLiteral("p1(\\d{3})\\.jpg</A></TD>\\s*</TR>\\s*<TR>\\s*<TD[^>]*>サイズ：(\\d+)k"));
    QRegularExpressionMatchIterator it = table.globalMatch(QString::fromUtf8(page.m_text));
    for (; it.hasNext(); ++sized) {
      const QRegularExpressionMatch match = it.next();
      EXPECT_EQ(match.captured(2).toInt(), match.captured(1).toInt() + 1) << match.captured(0).toStdString();
    }
  }
  EXPECT_EQ(sized, 250);

  SPageSettings off = Settings();
  off.m_bAlbums = 0;
  CScriptedProgressFactory progress;
  CRecordingMessageBox box;
  CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, box, ECodePage::Utf8);
  const QByteArray alone = builder.BuildPage(list, m_tmp.PathOf("out/index.htm"), off);
  m_tmp.WriteFile("out/index_files/keep.txt", "mine");
  ASSERT_TRUE(Run(list, off));
  EXPECT_EQ(CTempFolder::ReadFile(m_tmp.PathOf("out/index.htm")), alone);
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("out/index_files")), (Paths{".pemtar-page-files", "keep.txt"}));
}

// Cancel, a failed write and a stop signal, each with some folders' pages
// written: the previous set stays, byte for byte. A folder gone loses its
// page at the next run, and files of other names stay.
TEST_F(AlbumTest, AnUnfinishedSetLeavesThePreviousAndStalePagesGo) {
  MakeTree();
  const CFileList list = Tree();
  ASSERT_TRUE(Run(list, Settings()));
  const Snapshot previous = Take();
  m_tmp.WriteFile("photos/2024/京都 #1/w.jpg");
  const CFileList more = Tree();
  {
    SCOPED_TRACE("cancel");
    CScriptedProgressFactory progress;
    progress.CancelAtPoll(6);
    CRecordingMessageBox box;
    EXPECT_FALSE(Run(more, Settings(), progress, SystemFileSystem(), box));
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_EQ(box.Messages()[0].m_text, QString::fromUtf8(SystemTexts::kStopped));
    EXPECT_TRUE(Take() == previous) << "the previous set changed";
  }
  {
    SCOPED_TRACE("a failed write of the first page");
    CCountingFileSystem fileSystem;
    fileSystem.FailWriteAt(1);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    EXPECT_FALSE(Run(more, Settings(), progress, fileSystem, box));
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_TRUE(Take() == previous) << "the previous set changed";
  }
  {
    SCOPED_TRACE("SIGTERM");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CStopSignals::Install();
      // The signal arrives as the folders' pages are built.
      struct SAt : IProgressFactory {
        std::unique_ptr<IProgressWindow> CreateProgressWindow() override { return std::make_unique<CWindow>(); }
        struct CWindow : IProgressWindow {
          int m_polls = 0;
          bool OpenWindow() override { return true; }
          void SetBarRange(int, int) override {}
          void ShowStatus(const QString&) override {}
          void ShowProgress(int) override {}
          bool PollCancel() override {
            if (++m_polls == 6) ::raise(SIGTERM);
            return false;
          }
        };
      } signalling;
      CRecordingMessageBox box;
      Run(more, Settings(), signalling, SystemFileSystem(), box);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "child status " << status;
    EXPECT_TRUE(Take() == previous) << "the previous set changed";
  }

  const auto albums = [&]() {
    Paths names;
    for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf("out/index_files")))
      if (CCompanionFolder::ParseAlbumPageName(name)) names.push_back(name);
    return names;
  };
  const Paths before = albums();
  ASSERT_EQ(before.size(), 7u);
  ASSERT_TRUE(before[0].startsWith("index.htm.album-")) << before[0].constData();
  const QByteArray key = before[0].mid(16, 20);
  const QByteArray mine[] = {"album-notes.htm", "index.htm.album-" + key + ".g1.htm.bak", "mine.htm"};
  for (const QByteArray& name : mine) m_tmp.WriteFile("out/index_files/" + name, "the user's");
  // A folder of a page's name is no page of ours: it stays, and the next
  // set's generation passes it by.
  const QByteArray held = "index.htm.album-" + key + ".g9.htm";
  m_tmp.MakeFolder("out/index_files/" + held);
  const QByteArray gone[] = {"photos/deep/er/f.jpg", "photos/deep/er/g.mpg"};
  for (const QByteArray& name : gone) ASSERT_EQ(::unlink(m_tmp.PathOf(name).constData()), 0);
  ASSERT_TRUE(Run(Tree(), Settings()));
  const Paths after = albums();
  // deep and deep/er are gone, the others have a generation past the one
  // the user's file holds, and nothing of the first set stays.
  EXPECT_EQ(after.size(), 5u + 1u);
  for (const QByteArray& name : after) {
    if (name == held) continue;
    EXPECT_TRUE(name.endsWith(".g10.htm")) << name.constData();
  }
  for (const QByteArray& name : mine)
    EXPECT_EQ(CTempFolder::ReadFile(m_tmp.PathOf("out/index_files/" + name)), "the user's");
}

// A run again with nothing changed finds the set standing and writes none
// of its pages, the first included, nor the viewer's data; one change makes
// a new set of all of them.
TEST_F(AlbumTest, ARunWithNothingChangedWritesNoPage) {
  MakeTree();
  for (const int viewer : {0, 1}) {
    SCOPED_TRACE(viewer ? "with the viewer" : "without the viewer");
    SPageSettings settings = Settings(0, 1);
    settings.m_bViewer = viewer;
    ASSERT_TRUE(Run(Tree(), settings));
    const Snapshot first = Take();
    const auto stamps = [&]() {
      std::map<QByteArray, std::pair<ino_t, qint64>> found;
      for (const auto& [name, bytes] : first) {
        struct stat status;
        if (::lstat(m_tmp.PathOf(name).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            !name.contains("/.pemtar-"))
          found[name] = {status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
      }
      return found;
    };
    const auto before = stamps();
    ASSERT_TRUE(Run(Tree(), settings));
    EXPECT_TRUE(Take() == first) << "the set changed";
    EXPECT_TRUE(stamps() == before) << "a file was written again";

    m_tmp.WriteFile(viewer ? "photos/2024/v.jpg" : "photos/2024/u.jpg");
    ASSERT_TRUE(Run(Tree(), settings));
    const Snapshot changed = Take();
    size_t kept = 0;
    for (const auto& [name, bytes] : changed) {
      CCompanionFolder::SPageName parts;
      const QByteArray file = name.mid(name.lastIndexOf('/') + 1);
      if (CCompanionFolder::ParseAlbumPageName(file, nullptr, nullptr, &parts) ||
          CCompanionFolder::ParsePageName(file, &parts))
        kept += first.count(name);
    }
    EXPECT_EQ(kept, 0u) << "a page of the first set stayed";
    EXPECT_NE(changed.at("out/index.htm"), first.at("out/index.htm"));
  }
}

// A kill at any moment of a run, the moment the folders' pages are named
// and the first page not yet included, leaves one whole set: every page the
// first page leads to is there, of one generation, and links only what is
// there.
TEST_F(AlbumTest, AKillAnywhereLeavesOneWholeSet) {
  MakeTree();
  ASSERT_TRUE(Run(Tree(), Settings(0, 1)));
  m_tmp.WriteFile("photos/2024/京都 #1/w.jpg");
  m_tmp.WriteFile("photos/new/n.jpg");
  const CFileList more = Tree();
  int polls = 0;
  {
    const Snapshot previous = Take();
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    ASSERT_TRUE(Run(more, Settings(0, 1), progress, SystemFileSystem(), box));
    polls = progress.PollCount();
    ASSERT_GT(polls, 10);
    // Back to the first set, for each kill to start from.
    for (const auto& [name, bytes] : Take())
      if (!previous.count(name)) ::unlink(m_tmp.PathOf(name).constData());
    for (const auto& [name, bytes] : previous)
      if (bytes != "(not a file)") m_tmp.WriteFile(name, bytes);
  }
  // The pages the first page leads to, walked through their links.
  const auto walk = [&](std::set<qint64>* generations) {
    std::set<QByteArray> seen;
    std::vector<QByteArray> next = {m_tmp.PathOf("out/index.htm")};
    const QByteArray folder = m_tmp.PathOf("out/index_files/");
    while (!next.empty()) {
      const QByteArray path = next.back();
      next.pop_back();
      if (!seen.insert(path).second) continue;
      const QByteArray text = CTempFolder::ReadFile(path);
      for (const QByteArray& link : LinksIn(text, "(?:href|src)=\"([^\"]*)\"")) {
        const QByteArray target = Target(path, link, ECodePage::Utf8);
        EXPECT_TRUE(Exists(target)) << path.constData() << " links the missing " << target.constData();
        if (!target.startsWith(folder)) continue;
        CCompanionFolder::SPageName parts;
        const QByteArray name = target.mid(folder.size());
        if (CCompanionFolder::ParseAlbumPageName(name, nullptr, nullptr, &parts) ||
            CCompanionFolder::ParsePageName(name, &parts)) {
          generations->insert(parts.m_generation);
          if (Exists(target)) next.push_back(target);
        }
      }
    }
    return seen.size();
  };
  // 0: as the first page is put in place, once every folder's page is.
  for (const int at : {polls / 4, polls / 2, polls - 1, polls, 0}) {
    SCOPED_TRACE(at);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct SKill : IProgressFactory {
        int m_at;
        int m_polls = 0;
        std::unique_ptr<IProgressWindow> CreateProgressWindow() override { return std::make_unique<CWindow>(*this); }
        struct CWindow : IProgressWindow {
          SKill& m_kill;
          explicit CWindow(SKill& kill) : m_kill(kill) {}
          bool OpenWindow() override { return true; }
          void SetBarRange(int, int) override {}
          void ShowStatus(const QString&) override {}
          void ShowProgress(int) override {}
          bool PollCancel() override {
            if (++m_kill.m_polls == m_kill.m_at) ::raise(SIGKILL);
            return false;
          }
        };
      } killing;
      killing.m_at = at;
      CCountingFileSystem fileSystem;
      if (at == 0) fileSystem.RaiseAtCommit(SIGKILL);
      CRecordingMessageBox box;
      Run(more, Settings(0, 1), killing, fileSystem, box);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    std::set<qint64> generations;
    EXPECT_GE(walk(&generations), 8u);
    EXPECT_EQ(generations.size(), 1u) << "pages of more than one run";
    std::set<qint64> named;
    for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf("out/index_files"))) {
      CCompanionFolder::SPageName parts;
      if (CCompanionFolder::ParseAlbumPageName(name, nullptr, nullptr, &parts)) named.insert(parts.m_generation);
    }
    if (at == 0) EXPECT_EQ(named.size(), 2u) << "the kill came before the folders' pages were named";
  }
  // The next run leaves only its own set, and every page of the runs killed
  // goes.
  ASSERT_TRUE(Run(more, Settings(0, 1)));
  std::set<qint64> generations;
  const size_t reached = walk(&generations);
  EXPECT_EQ(generations.size(), 1u);
  size_t named = 1;
  for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf("out/index_files")))
    if (CCompanionFolder::ParseAlbumPageName(name) || CCompanionFolder::ParsePageName(name, nullptr)) ++named;
  EXPECT_EQ(named, reached);
}

}  // namespace
