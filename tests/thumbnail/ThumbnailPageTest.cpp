#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "media/CompanionFolder.h"
#include "output/PageJob.h"
#include "page/PageBuilder.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/SystemTexts.h"
#include "thumbnail/QtThumbnailMaker.h"

namespace {

using Paths = std::vector<QByteArray>;

// The real maker, counting the thumbnails it writes; a source whose name
// starts with "full" fails as on a full disk, one with "huge" runs out of
// memory, and each call may be slowed.
class CCountingMaker : public IThumbnailMaker {
 public:
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel, int view) override {
    ++m_calls;
    if (m_delay.count() > 0) std::this_thread::sleep_for(m_delay);
    const QByteArray path = CTempFolder::PathOfDescriptor(source);
    if (path.mid(path.lastIndexOf('/') + 1).startsWith("huge")) throw std::bad_alloc();
    if (path.mid(path.lastIndexOf('/') + 1).startsWith("full")) {
      SThumbnail failed;
      failed.m_result = EThumbnail::WriteFailed;
      failed.m_sReason = QString::fromLocal8Bit(strerror(ENOSPC));
      return failed;
    }
    const SThumbnail made = m_maker.MakeThumbnail(source, box, destination, cancel, view);
    if (made.m_result == EThumbnail::Made) ++m_written;
    return made;
  }

  CQtThumbnailMaker m_maker;
  std::atomic<int> m_calls{0};
  std::atomic<int> m_written{0};
  std::chrono::milliseconds m_delay{0};
};

// Lets the building run, and cancels the writing at its first poll.
class CCancelWritingFactory : public IProgressFactory {
 public:
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override {
    class CWindow : public IProgressWindow {
     public:
      explicit CWindow(bool bCancel) : m_bCancel(bCancel) {}
      bool OpenWindow() override { return true; }
      void SetBarRange(int, int) override {}
      void ShowStatus(const QString&) override {}
      void ShowProgress(int) override {}
      bool PollCancel() override { return m_bCancel; }

     private:
      bool m_bCancel;
    };
    return std::make_unique<CWindow>(++m_created == 2);
  }

 private:
  int m_created = 0;
};

// The picture cells of a page, with each thumbnail's 32-digit key made KEY.
std::vector<std::string> PictureCells(const QByteArray& page) {
  static const QRegularExpression key(QStringLiteral("[0-9a-f]{32}_"));
  std::vector<std::string> cells;
  for (const QByteArray& line : page.split('\n')) {
    if (!line.contains("<IMG")) continue;
    cells.push_back(QString::fromUtf8(line.trimmed()).replace(key, QStringLiteral("KEY_")).toStdString());
  }
  return cells;
}

// The thumbnails in a page's folder, by the size in their names.
QByteArray ThumbnailSized(const QByteArray& folder, const QByteArray& size) {
  for (const QByteArray& name : CTempFolder::SortedNames(folder))
    if (name.endsWith("_" + size + ".jpg")) return folder + '/' + name;
  return QByteArray();
}

class ThumbnailPageTest : public ::testing::Test {
 protected:
  ThumbnailPageTest() {
    m_list = {
        m_temp.WriteFile("photos/portrait.jpg", WithOrientation(Encode(Halves(800, 600), "JPEG"), 6)),
        m_temp.WriteFile("photos/anim.gif", Gif(Halves(640, 480))),
        m_temp.WriteFile("photos/scan.bmp", Encode(Halves(500, 1000), "BMP")),
        m_temp.WriteFile("photos/tiny.jpg", Encode(Halves(16, 8), "JPEG")),
        m_temp.WriteFile("photos/broken.jpg", "\xff\xd8\xff\xe0 not a picture"),
        m_temp.WriteFile("photos/notes.txt", "n"),
    };
  }

  SPageSettings Settings(const QByteArray& page = "web #1/index.htm") const {
    SPageSettings settings;
    settings.m_sPath = QFile::decodeName(m_temp.PathOf(page));
    settings.m_nFileName = 2;
    settings.m_bThumbnail = 1;
    return settings;
  }

  bool Run(const Paths& list, const SPageSettings& settings) {
    CPageJob job(SystemFileSystem(), SystemLocalTime(), m_progress, m_box, ECodePage::Utf8, nullptr, {&m_maker});
    return job.Run(CFileList(list), settings).Written();
  }

  QByteArray Page() const { return CTempFolder::ReadFile(m_temp.PathOf("web #1/index.htm")); }
  QByteArray Folder() const { return m_temp.PathOf("web #1/index_files"); }
  std::vector<QByteArray> FolderNames() const { return CTempFolder::SortedNames(Folder()); }
  // The message of a run the folder failed.
  QString FolderFailure(const QString& reason) const {
    return QString::fromUtf8(SystemTexts::kWriteFailed) + QLatin1Char('\n') + QFile::decodeName(Folder()) +
           QStringLiteral(": ") + reason;
  }

  CTempFolder m_temp;
  Paths m_list;
  CCountingMaker m_maker;
  CScriptedProgressFactory m_progress;
  CRecordingMessageBox m_box;
};

// Pictures of names the page's kinds do not know keep their kind's colour and
// open link's row, and a HEIC's thumbnail opens its copy, not the original.
TEST_F(ThumbnailPageTest, PicturesOfEveryNameGetThumbnailsAndAHeicItsCopy) {
  const Paths list = {m_temp.WriteFile("photos/phone.heic", Heif(Halves(1600, 1200), false)),
                      m_temp.WriteFile("photos/shot.png", Encode(Halves(1280, 800), "PNG")),
                      m_temp.WriteFile("photos/shot.dat", Encode(Halves(64, 32), "PNG"))};
  SPageSettings settings = Settings();
  settings.m_nFileName = 0;
  ASSERT_EQ(Run(list, settings), 1);
  const std::vector<std::string> cells = {
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="index_files/KEY_1600x1200.view.jpg"><IMG )"
      R"(src="index_files/KEY_320x240.jpg" width="320" height="240" border="0" alt="" loading="lazy"></A></TD>)",
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="../photos/shot.png"><IMG )"
      R"(src="index_files/KEY_320x200.jpg" width="320" height="200" border="0" alt="" loading="lazy"></A></TD>)",
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="../photos/shot.dat"><IMG )"
      R"(src="../photos/shot.dat" width="64" height="32" border="0" alt="" loading="lazy"></A></TD>)",
  };
  const QByteArray page = Page();
  EXPECT_EQ(PictureCells(page), cells);
  EXPECT_TRUE(page.contains(R"(<A href="../photos/phone.heic">phone.heic</A>)"));
  EXPECT_EQ(page.count(R"(<TABLE border="1" bgcolor="#cc0000">)"), 3);
  const QByteArray copy = ThumbnailSized(Folder(), "1600x1200.view");
  EXPECT_EQ(QImage(QFile::decodeName(copy)).size(), QSize(1600, 1200));
}

TEST_F(ThumbnailPageTest, PictureCellsLinkThumbnailsToTheOriginals) {
  ASSERT_TRUE(Run(m_list, Settings()));
  EXPECT_TRUE(m_box.Messages().empty());
  const std::vector<std::string> relative = {
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="../photos/portrait.jpg"><IMG )"
      R"(src="index_files/KEY_240x320.jpg" width="240" height="320" border="0" alt="" loading="lazy"></A></TD>)",
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="../photos/anim.gif"><IMG )"
      R"(src="index_files/KEY_320x240.jpg" width="320" height="240" border="0" alt="" loading="lazy"></A></TD>)",
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="../photos/scan.bmp"><IMG )"
      R"(src="index_files/KEY_160x320.jpg" width="160" height="320" border="0" alt="" loading="lazy"></A></TD>)",
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href="../photos/tiny.jpg"><IMG )"
      R"(src="../photos/tiny.jpg" width="16" height="8" border="0" alt="" loading="lazy"></A></TD>)",
      R"(<TD bgcolor="#ffffff" align="center" colspan="3"><IMG src="../photos/broken.jpg" border="0"></TD>)",
  };
  EXPECT_EQ(PictureCells(Page()), relative);
  EXPECT_TRUE(Page().contains(R"(<A href="../photos/notes.txt">開く</A>)"));

  // Each thumbnail is a JPEG of the size the page gives it, and the portrait
  // one stands upright: the red left half of the picture is now its top.
  for (const QByteArray size : {"240x320", "320x240", "160x320"}) {
    SCOPED_TRACE(size.constData());
    QImageReader reader(QFile::decodeName(ThumbnailSized(Folder(), size)));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage thumbnail = reader.read();
    EXPECT_EQ(QByteArray::number(thumbnail.width()) + 'x' + QByteArray::number(thumbnail.height()), size);
  }
  const QImage portrait(QFile::decodeName(ThumbnailSized(Folder(), "240x320")));
  EXPECT_TRUE(IsNear(portrait.pixel(120, 60), qRgb(255, 0, 0)));
  EXPECT_TRUE(IsNear(portrait.pixel(120, 260), qRgb(0, 0, 255)));

  // Absolute links name the thumbnail by its full path, escaped like any link.
  SPageSettings absolute = Settings();
  absolute.m_nPath = 1;
  ASSERT_TRUE(Run(m_list, absolute));
  const std::string root = m_temp.Path().toStdString();
  const std::vector<std::string> cells = PictureCells(Page());
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0], R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href=")" + root +
                          R"(/photos/portrait.jpg"><IMG src=")" + root +
                          R"(/web %231/index_files/KEY_240x320.jpg" width="240" height="320" border="0" alt="" )"
                          R"(loading="lazy"></A></TD>)");
  EXPECT_EQ(cells[3], R"(<TD bgcolor="#ffffff" align="center" colspan="3"><A href=")" + root +
                          R"(/photos/tiny.jpg"><IMG src=")" + root +
                          R"(/photos/tiny.jpg" width="16" height="8" border="0" alt="" loading="lazy"></A></TD>)");
}

TEST_F(ThumbnailPageTest, WithTheOptionOffThePageIsAsWithoutThumbnails) {
  SPageSettings settings = Settings();
  settings.m_bThumbnail = 0;
  settings.m_nFileName = 0;
  settings.m_bSize = 1;
  ASSERT_TRUE(Run(m_list, settings));

  CScriptedProgressFactory progress;
  CRecordingMessageBox box;
  CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, box, ECodePage::Utf8);
  const QByteArray alone = builder.BuildPage(CFileList(m_list), m_temp.PathOf("web #1/index.htm"), "", 0, 0, 1, 0, 0);
  EXPECT_EQ(Page(), alone);
  EXPECT_EQ(m_maker.m_written, 0);
  EXPECT_FALSE(QFile::exists(QFile::decodeName(Folder())));
}

TEST_F(ThumbnailPageTest, ASecondRunWritesNoThumbnailAndRemovedPhotosArePruned) {
  ASSERT_TRUE(Run(m_list, Settings()));
  EXPECT_EQ(m_maker.m_written, 3);
  const QByteArray firstPage = Page();
  const std::vector<QByteArray> firstNames = FolderNames();
  ASSERT_EQ(firstNames.size(), 5u);  // the marker, the page's list and three thumbnails

  m_maker.m_written = 0;
  ASSERT_TRUE(Run(m_list, Settings()));
  EXPECT_EQ(m_maker.m_written, 0);
  EXPECT_EQ(Page(), firstPage);
  EXPECT_EQ(FolderNames(), firstNames);

  // The user's own files in the folder stay, whatever their form.
  m_temp.WriteFile("web #1/index_files/mine.jpg", "mine");
  m_temp.WriteFile("web #1/index_files/readme.txt", "mine");
  const QByteArray scanThumbnail = ThumbnailSized(Folder(), "160x320");
  Paths fewer = m_list;
  fewer.erase(fewer.begin() + 2);
  ASSERT_TRUE(Run(fewer, Settings()));
  EXPECT_EQ(m_maker.m_written, 0);
  EXPECT_FALSE(Page().contains("scan.bmp"));
  EXPECT_FALSE(QFile::exists(QFile::decodeName(scanThumbnail)));
  std::vector<QByteArray> expected = firstNames;
  expected.erase(std::find(expected.begin(), expected.end(), scanThumbnail.mid(scanThumbnail.lastIndexOf('/') + 1)));
  expected.insert(expected.end(), {"mine.jpg", "readme.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(), expected);
}

// A run that fails, or is cancelled while the page is written, removes
// nothing: the previous page and every thumbnail it names stay.
TEST_F(ThumbnailPageTest, AFailedOrCancelledRunKeepsThePreviousPageAndItsThumbnails) {
  ASSERT_TRUE(Run(m_list, Settings()));
  const QByteArray previous = Page();
  const std::vector<QByteArray> previousNames = FolderNames();
  // The next list drops the portrait, whose thumbnail a finished run would
  // prune, and adds pictures to make.
  Paths next(m_list.begin() + 1, m_list.end());
  next.push_back(m_temp.WriteFile("photos/new.jpg", Encode(Noise(900, 600), "JPEG")));

  // A full disk, and memory running out on a thumbnail's worker thread.
  const struct {
    const char* name;
    QString reason;
  } failures[] = {
      {"full.jpg", QFile::decodeName(Folder()) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(ENOSPC))},
      {"huge.jpg", QStringLiteral("out of memory")},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    Paths failing = next;
    failing.push_back(m_temp.WriteFile(QByteArray("photos/") + failure.name, Encode(Noise(900, 600), "JPEG")));
    const size_t shown = m_box.Messages().size();
    ASSERT_FALSE(Run(failing, Settings()));
    ASSERT_EQ(m_box.Messages().size(), shown + 1);
    EXPECT_EQ(m_box.Messages().back().m_text,
              QString::fromUtf8(SystemTexts::kWriteFailed) + QLatin1Char('\n') + failure.reason);
    EXPECT_EQ(m_box.Messages().back().m_caption, QString::fromUtf8(SystemTexts::kCaptionError3));
    EXPECT_EQ(m_progress.WindowsStanding(), 0);
    EXPECT_EQ(Page(), previous);
    for (const QByteArray& name : previousNames) EXPECT_TRUE(QFile::exists(QFile::decodeName(Folder() + '/' + name)));
  }

  CCancelWritingFactory cancelWriting;
  CRecordingMessageBox box;
  CPageJob job(SystemFileSystem(), SystemLocalTime(), cancelWriting, box, ECodePage::Utf8, nullptr, {&m_maker});
  next.insert(next.end(), 40, m_list[5]);  // a page longer than one chunk
  EXPECT_EQ(job.Run(CFileList(next), Settings()).m_status, CPageWriter::kCancelled);
  EXPECT_EQ(box.Shown(),
            std::vector<std::string>{std::string(SystemTexts::kCaptionNotice) + ": " + SystemTexts::kStopped});
  EXPECT_EQ(Page(), previous);
  for (const QByteArray& name : previousNames) EXPECT_TRUE(QFile::exists(QFile::decodeName(Folder() + '/' + name)));
}

// A cancel while thumbnails are made writes the entries before the first
// picture not yet made, so the page names only files that exist.
TEST_F(ThumbnailPageTest, CancelWhileMakingWritesTheEntriesBeforeTheFirstPictureNotMade) {
  Paths list = {m_list[5]};
  const QByteArray jpeg = Encode(Noise(800, 600), "JPEG");
  const int pictures = 3 * QThread::idealThreadCount() + 2;
  for (int i = 0; i < pictures; ++i)
    list.push_back(m_temp.WriteFile("many/p" + QByteArray::number(1000 + i) + ".jpg", jpeg));
  // Four rounds of slow pictures on every core: the batch polls long before
  // the last one is made, however busy the machine.
  m_maker.m_delay = std::chrono::milliseconds(250);
  m_progress.CancelAtPoll(1);
  ASSERT_TRUE(Run(list, Settings()));
  EXPECT_EQ(m_box.Shown(),
            std::vector<std::string>{std::string(SystemTexts::kCaptionNotice) + ": " + SystemTexts::kStopped});

  const QByteArray page = Page();
  EXPECT_TRUE(page.endsWith("</BODY>\r\n</HTML>\r\n"));
  const qsizetype tables = page.count("<TABLE");
  EXPECT_GE(tables, 1);
  EXPECT_LT(tables, static_cast<qsizetype>(list.size()));
  static const QRegularExpression attribute(QStringLiteral(R"re((?:src|href)="([^"]+)")re"));
  for (const QRegularExpressionMatch& match : attribute.globalMatch(QString::fromUtf8(page))) {
    const QString link = match.captured(1);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(m_temp.PathOf("web #1/")) + link)) << link.toStdString();
  }
  // The tables are the list's first entries, in order.
  for (qsizetype i = 1; i < static_cast<qsizetype>(list.size()); ++i) {
    const QByteArray name = list[static_cast<size_t>(i)].mid(list[static_cast<size_t>(i)].lastIndexOf('/') + 1);
    EXPECT_EQ(page.contains("/" + name + "\""), i < tables) << name.constData();
  }
}

// A browser names one folder for index.htm and index.html: each page's run
// keeps what the other shows, until that page is gone.
TEST_F(ThumbnailPageTest, TwoPagesOfOneFolderKeepEachOthersThumbnails) {
  const Paths html = {m_list[0], m_list[1]};
  const Paths htm = {m_list[1], m_list[2]};
  ASSERT_TRUE(Run(html, Settings("web #1/index.html")));
  ASSERT_TRUE(Run(htm, Settings()));
  ASSERT_TRUE(Run(htm, Settings()));
  for (const QByteArray page : {"index.html", "index.htm"}) {
    const QByteArray text = CTempFolder::ReadFile(m_temp.PathOf("web #1/" + page));
    static const QRegularExpression source(QStringLiteral(R"re(src="(index_files/[^"]+)")re"));
    int shown = 0;
    for (const QRegularExpressionMatch& match : source.globalMatch(QString::fromUtf8(text))) {
      ++shown;
      EXPECT_TRUE(QFile::exists(QFile::decodeName(m_temp.PathOf("web #1/")) + match.captured(1)))
          << page.constData() << ": " << match.captured(1).toStdString();
    }
    EXPECT_EQ(shown, 2) << page.constData();
  }
  EXPECT_EQ(m_maker.m_written, 3);

  QFile::remove(QFile::decodeName(m_temp.PathOf("web #1/index.html")));
  ASSERT_TRUE(Run(htm, Settings()));
  EXPECT_TRUE(ThumbnailSized(Folder(), "240x320").isEmpty());  // the portrait, only index.html's
  EXPECT_EQ(FolderNames().size(), 4u);                         // the marker, index.htm's list and its two thumbnails
}

TEST_F(ThumbnailPageTest, AFolderThatCannotBeMadeFailsTheRun) {
  m_temp.WriteFile("web #1/index_files", "in the way");
  ASSERT_FALSE(Run(m_list, Settings()));
  ASSERT_EQ(m_box.Messages().size(), 1u);
  EXPECT_EQ(m_box.Messages()[0].m_text, FolderFailure(QString::fromLocal8Bit(strerror(ENOTDIR))));
  EXPECT_EQ(m_maker.m_calls, 0);
  EXPECT_FALSE(QFile::exists(QFile::decodeName(m_temp.PathOf("web #1/index.htm"))));
}

TEST_F(ThumbnailPageTest, AFolderOfOtherFilesIsNotTaken) {
  m_temp.WriteFile("web #1/index_files/saved.css", "a browser's");
  ASSERT_FALSE(Run(m_list, Settings()));
  ASSERT_EQ(m_box.Messages().size(), 1u);
  EXPECT_EQ(m_box.Messages()[0].m_text, FolderFailure(QString::fromLatin1(CCompanionFolder::kNotOurs)));
  EXPECT_EQ(FolderNames(), std::vector<QByteArray>{"saved.css"});
  EXPECT_FALSE(QFile::exists(QFile::decodeName(m_temp.PathOf("web #1/index.htm"))));

  // An empty one is made ours.
  QFile::remove(QFile::decodeName(Folder() + "/saved.css"));
  ASSERT_TRUE(Run(m_list, Settings()));
  EXPECT_EQ(FolderNames().size(), 5u);
}

}  // namespace
