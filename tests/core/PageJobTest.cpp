#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "output/PageJob.h"
#include "page/PageBuilder.h"
#include "platform/LocalTime.h"
#include "platform/SystemTexts.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"

namespace {

using Events = std::vector<std::string>;
using Paths = std::vector<QByteArray>;

class PageJobTest : public ::testing::Test {
 protected:
  // A small dropped tree, taken in with the first run's choices.
  Paths DropSmallTree() {
    m_tmp.WriteFile("photos/a.jpg", QByteArray(1500, 'a'));
    m_tmp.WriteFile("photos/notes.txt", "n");
    m_tmp.WriteFile("photos/trip/b.JPEG", QByteArray(10, 'b'));
    SMainChoices choices;
    choices.m_bEx_jpg = 1;
    choices.m_bFile_SubAll = 1;
    CExtensionFilter filter;
    filter.RefreshFilter(choices);
    Paths fileList;
    EXPECT_EQ(TakeDrop({m_tmp.PathOf("photos")}, filter, 1, m_fileSystem, m_box, &fileList), 1);
    return fileList;
  }

  SPageSettings Settings(const QByteArray& relativeSavePath) const {
    SPageSettings settings;
    settings.m_sPath = QFile::decodeName(m_tmp.PathOf(relativeSavePath));
    settings.m_sTitle = QStringLiteral("旅行");
    settings.m_bSize = 1;
    return settings;
  }

  int Run(const Paths& fileList, const SPageSettings& settings, SWrittenPage* written = nullptr) {
    CPageJob job(m_fileSystem, SystemLocalTime(), m_progress, m_box, ECodePage::Cp932);
    return job.Run(fileList, settings, written);
  }

  // What the builder alone makes of the same list, for comparing the file.
  QByteArray BuiltAlone(const Paths& fileList, const SPageSettings& settings, int cancelAtPoll = 0) {
    CScriptedProgressFactory progress;
    progress.CancelAtPoll(cancelAtPoll);
    CRecordingMessageBox box;
    CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, box, ECodePage::Cp932);
    return builder.BuildPage(fileList, QFile::encodeName(settings.m_sPath), settings.m_sTitle.toUtf8(),
                             settings.m_nPath, settings.m_nFileName, settings.m_bSize, settings.m_bCreateDay,
                             settings.m_bRenewalDay);
  }

  CTempFolder m_tmp;
  CCountingFileSystem m_fileSystem;
  CScriptedProgressFactory m_progress;
  CRecordingMessageBox m_box;
};

TEST_F(PageJobTest, BuildsCreatesFoldersAndWrites) {
  const Paths fileList = DropSmallTree();
  ASSERT_EQ(fileList.size(), 2u);
  const SPageSettings settings = Settings("site/pages/list.htm");
  SWrittenPage written;
  EXPECT_EQ(Run(fileList, settings, &written), 1);
  EXPECT_TRUE(m_box.Messages().empty());
  EXPECT_EQ(written.m_path, m_tmp.PathOf("site/pages/list.htm"));
  EXPECT_TRUE(written.m_bRegularFile);

  const QByteArray page = CTempFolder::ReadFile(QFile::encodeName(settings.m_sPath));
  EXPECT_EQ(page, BuiltAlone(fileList, settings));
  EXPECT_TRUE(page.contains("<IMG src=\"../../photos/a.jpg\" border=\"0\">"));
  EXPECT_TRUE(page.contains("<TITLE>\x97\xb7\x8d\x73</TITLE>"));
  // The builder's window is gone before the writer's opens.
  const Events& events = m_progress.Events();
  const auto closed = std::find(events.begin(), events.end(), "1:close");
  const auto opened = std::find(events.begin(), events.end(), "2:open");
  ASSERT_NE(opened, events.end());
  EXPECT_LT(closed, opened);
  EXPECT_EQ(m_progress.WindowsCreated(), 2);
  EXPECT_EQ(m_progress.WindowsStanding(), 0);
}

TEST_F(PageJobTest, CancelWhileBuildingWritesTheShorterPage) {
  const Paths fileList = DropSmallTree();
  const SPageSettings settings = Settings("list.htm");
  m_progress.CancelAtPoll(1);
  EXPECT_EQ(Run(fileList, settings), 1);
  EXPECT_EQ(m_box.Shown(), Events{std::string(SystemTexts::kCaptionNotice) + ": " + SystemTexts::kStopped});
  EXPECT_EQ(CTempFolder::ReadFile(QFile::encodeName(settings.m_sPath)), BuiltAlone(fileList, settings, 1));
}

TEST_F(PageJobTest, FailureShowsTheMessageWithTheReasonOnItsOwnLine) {
  m_tmp.MakeFolder("taken.htm");
  EXPECT_EQ(Run({}, Settings("taken.htm")), 0);
  ASSERT_EQ(m_box.Messages().size(), 1u);
  const SShownMessage& message = m_box.Messages()[0];
  EXPECT_EQ(message.m_caption, QString::fromUtf8(SystemTexts::kCaptionError3));
  EXPECT_EQ(message.m_buttons, EMessageButtons::Ok);
  const QString prefix = QString::fromUtf8(SystemTexts::kWriteFailed) + QLatin1Char('\n');
  EXPECT_TRUE(message.m_text.startsWith(prefix)) << message.m_text.toStdString();
  EXPECT_FALSE(message.m_text.mid(prefix.size()).trimmed().isEmpty());
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("taken.htm")), Paths());
}

// Readers for many threads that run out of memory at one path.
class COutOfMemoryReaders : public IStatusReaderFactory {
 public:
  explicit COutOfMemoryReaders(const QByteArray& at) : m_at(at) {}
  bool IsThreadSafe() const override { return true; }
  std::unique_ptr<IStatusReader> OpenStatusReader() override { return std::make_unique<CReader>(m_at); }

 private:
  class CReader : public IStatusReader {
   public:
    explicit CReader(const QByteArray& at) : m_at(at) {}
    bool GetStatus(const QByteArray& path, SFileStatus*) override {
      if (path == m_at) throw std::bad_alloc();
      return false;
    }

   private:
    const QByteArray& m_at;
  };

  QByteArray m_at;
};

// Memory that runs out while the page is built, its statuses are read ahead
// on other threads, or it is written ends the job with the write-failure
// message; the previous page stays.
TEST_F(PageJobTest, OutOfMemoryIsAWriteFailure) {
  Paths fileList = DropSmallTree();
  // Enough entries for the read-ahead to start its workers.
  for (int i = 0; i < 2000; ++i) fileList.push_back(m_tmp.PathOf("none/" + QByteArray::number(i) + ".jpg"));
  COutOfMemoryReaders readers(fileList[1500]);
  struct SRow {
    const char* m_name;
    int m_calls;
    IStatusReaderFactory* m_readers;
  };
  const SRow rows[] = {
      {"building", CCountingFileSystem::kGetStatus, nullptr},
      {"reading ahead", CCountingFileSystem::kNoCalls, &readers},
      {"writing", CCountingFileSystem::kOpenForReplace, nullptr},
  };
  const QByteArray previous = "<HTML>the previous page</HTML>\r\n";
  const QByteArray page = m_tmp.WriteFile("out/page.htm", previous);
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCountingFileSystem fileSystem;
    fileSystem.RunOutOfMemoryIn(row.m_calls);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    CPageJob job(fileSystem, SystemLocalTime(), progress, box, ECodePage::Cp932, row.m_readers);
    EXPECT_EQ(job.Run(fileList, Settings("out/page.htm")), 0);
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_EQ(box.Messages()[0].m_text,
              QString::fromUtf8(SystemTexts::kWriteFailed) + QStringLiteral("\nout of memory"));
    EXPECT_EQ(box.Messages()[0].m_caption, QString::fromUtf8(SystemTexts::kCaptionError3));
    EXPECT_EQ(progress.WindowsStanding(), 0);
    EXPECT_EQ(CTempFolder::ReadFile(page), previous);
    EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("out")), Paths{"page.htm"});
  }
}

// A device has no place of its own: the job says so, so no one names it.
TEST_F(PageJobTest, APageIntoADeviceIsNoRegularFile) {
  SPageSettings settings;
  settings.m_sPath = QStringLiteral("/dev/null");
  SWrittenPage written;
  ASSERT_EQ(Run({}, settings, &written), 1);
  EXPECT_EQ(written.m_path, QByteArray("/dev/null"));
  EXPECT_FALSE(written.m_bRegularFile);
}

TEST_F(PageJobTest, OfferToOpenAsksTheQuestion) {
  CPageJob job(m_fileSystem, SystemLocalTime(), m_progress, m_box, ECodePage::Cp932);
  m_box.AnswerNext(kResultNo);
  EXPECT_FALSE(job.OfferToOpen());
  ASSERT_EQ(m_box.Messages().size(), 1u);
  EXPECT_EQ(m_box.Messages()[0].m_text, QString::fromUtf8(SystemTexts::kPageCreatedOpen));
  EXPECT_EQ(m_box.Messages()[0].m_caption, QString::fromUtf8(SystemTexts::kCaptionNotice));
  EXPECT_EQ(m_box.Messages()[0].m_buttons, EMessageButtons::YesNo);
}

// A save path typed without a folder of its own is taken against the current
// folder, so the page's relative links lead from where it is written.
TEST_F(PageJobTest, ARelativeSavePathIsTakenAgainstTheCurrentFolder) {
  const Paths fileList = DropSmallTree();
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(m_tmp.Path().constData()), 0);
  SPageSettings settings;
  settings.m_sPath = QStringLiteral("./out//page.htm");
  SWrittenPage written;
  const int result = Run(fileList, settings, &written);
  ASSERT_EQ(::chdir(previous), 0);
  ASSERT_EQ(result, 1);
  // The path handed back is the one written, made full and clean once.
  EXPECT_EQ(written.m_path, m_tmp.PathOf("out/page.htm"));
  const QByteArray page = CTempFolder::ReadFile(written.m_path);
  EXPECT_TRUE(page.contains("<IMG src=\"../photos/a.jpg\" border=\"0\">")) << page.toStdString();
}

}  // namespace
