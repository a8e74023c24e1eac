#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "FileListPaths.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "output/PageJob.h"
#include "output/PageWriter.h"
#include "page/PageBuilder.h"
#include "page/PageSink.h"
#include "platform/LocalTime.h"
#include "platform/StatusReaderFactory.h"
#include "platform/SystemTexts.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"

namespace {

using Events = std::vector<std::string>;
using Paths = std::vector<QByteArray>;

const QByteArray kPreviousPage = "<HTML>the previous page</HTML>\r\n";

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
    CFileList fileList;
    EXPECT_EQ(TakeDrop({m_tmp.PathOf("photos")}, filter, 1, m_fileSystem, m_box, &fileList), kDropTaken);
    return PathsOf(fileList);
  }

  SPageSettings Settings(const QByteArray& relativeSavePath) const {
    SPageSettings settings;
    settings.m_sPath = QFile::decodeName(m_tmp.PathOf(relativeSavePath));
    settings.m_sTitle = QStringLiteral("旅行");
    settings.m_bSize = 1;
    return settings;
  }

  SPageJobResult Run(const Paths& fileList, const SPageSettings& settings) {
    CPageJob job(m_fileSystem, SystemLocalTime(), m_progress, m_box, ECodePage::Cp932);
    return job.Run(CFileList(fileList), settings);
  }

  // What the builder alone makes of the same list, for comparing the file.
  QByteArray BuiltAlone(const Paths& fileList, const SPageSettings& settings, int cancelAtPoll = 0,
                        ECodePage codePage = ECodePage::Cp932) {
    CScriptedProgressFactory progress;
    progress.CancelAtPoll(cancelAtPoll);
    CRecordingMessageBox box;
    CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, box, codePage);
    return builder.BuildPage(CFileList(fileList), QFile::encodeName(settings.m_sPath), settings.m_sTitle.toUtf8(),
                             settings.m_nPath, settings.m_nFileName, settings.m_bSize, settings.m_bCreateDay,
                             settings.m_bRenewalDay);
  }

  // Entries enough for a page of some three takes, with names that the code
  // pages spell differently; their statuses are read like any others.
  Paths LargeList() {
    m_tmp.WriteFile("big/写真 & co.jpg", QByteArray(3000, 'x'));
    Paths fileList;
    const QByteArray folder = m_tmp.PathOf("big/" + QByteArray(200, 'f'));
    for (int i = 0; i < 3600; ++i) fileList.push_back(folder + "/写真 " + QByteArray::number(i) + ".jpg");
    fileList.push_back(m_tmp.PathOf("big/写真 & co.jpg"));
    return fileList;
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
  const SPageJobResult written = Run(fileList, settings);
  EXPECT_TRUE(written.Written());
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
  EXPECT_TRUE(Run(fileList, settings).Written());
  EXPECT_EQ(m_box.Shown(), Events{std::string(SystemTexts::kCaptionNotice) + ": " + SystemTexts::kStopped});
  EXPECT_EQ(CTempFolder::ReadFile(QFile::encodeName(settings.m_sPath)), BuiltAlone(fileList, settings, 1));
}

TEST_F(PageJobTest, FailureShowsTheMessageWithTheReasonOnItsOwnLine) {
  m_tmp.MakeFolder("taken.htm");
  EXPECT_EQ(Run({}, Settings("taken.htm")).m_status, CPageWriter::kNotWritten);
  ASSERT_EQ(m_box.Messages().size(), 1u);
  const SShownMessage& message = m_box.Messages()[0];
  EXPECT_EQ(message.m_caption, QString::fromUtf8(SystemTexts::kCaptionError3));
  EXPECT_EQ(message.m_buttons, EMessageButtons::Ok);
  const QString prefix = QString::fromUtf8(SystemTexts::kWriteFailed) + QLatin1Char('\n');
  EXPECT_TRUE(message.m_text.startsWith(prefix)) << message.m_text.toStdString();
  EXPECT_FALSE(message.m_text.mid(prefix.size()).trimmed().isEmpty());
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("taken.htm")), Paths());
}

// A folder along the save path that cannot be made fails the job with its
// reason, before any page is built or opened: the previous page stays.
TEST_F(PageJobTest, AFolderThatCannotBeMadeFailsTheJob) {
  const Paths fileList = DropSmallTree();
  const QByteArray pagePath = m_tmp.WriteFile("site/pages/list.htm", kPreviousPage);
  m_fileSystem.FailFolder(m_tmp.PathOf("site/pages"));
  EXPECT_EQ(Run(fileList, Settings("site/pages/list.htm")).m_status, CPageWriter::kNotWritten);
  EXPECT_EQ(m_box.Shown(), Events{std::string(SystemTexts::kCaptionError3) + ": " + SystemTexts::kWriteFailed + "\n" +
                                  pagePath.toStdString() + ": " + CCountingFileSystem::kInjectedFailure});
  EXPECT_EQ(m_progress.WindowsCreated(), 0);
  EXPECT_EQ(CTempFolder::ReadFile(pagePath), kPreviousPage);
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("site/pages")), Paths{"list.htm"});
}

// A page of several takes goes to the disk while it is built, and still ends
// up byte for byte what the builder alone makes, in both code pages and after
// a cancel while building. The writer's window shows only what remains.
TEST_F(PageJobTest, APageWrittenWhileBuiltIsTheSamePage) {
  const Paths fileList = LargeList();
  struct SRow {
    const char* m_name;
    ECodePage m_codePage;
    int m_cancelAtPoll;
  };
  const SRow rows[] = {
      {"cp932", ECodePage::Cp932, 0},
      {"utf-8", ECodePage::Utf8, 0},
      {"cancelled after two takes", ECodePage::Cp932, 3000},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCountingFileSystem fileSystem;
    CScriptedProgressFactory progress;
    progress.CancelAtPoll(row.m_cancelAtPoll);
    CRecordingMessageBox box;
    const SPageSettings settings = Settings("site/page.htm");
    CPageJob job(fileSystem, SystemLocalTime(), progress, box, row.m_codePage);
    ASSERT_TRUE(job.Run(CFileList(fileList), settings).Written());
    const QByteArray page = CTempFolder::ReadFile(QFile::encodeName(settings.m_sPath));
    EXPECT_EQ(page, BuiltAlone(fileList, settings, row.m_cancelAtPoll, row.m_codePage));
    ASSERT_GT(page.size(), 2 * IPageSink::kTakeSize);
    // Whole takes while building, then the rest under the writer's window,
    // whose bar starts where the page stands on the disk.
    const std::vector<qint64>& writes = fileSystem.WriteLengths();
    const qint64 taken = page.size() / IPageSink::kTakeSize;
    ASSERT_GE(writes.size(), static_cast<size_t>(taken));
    for (qint64 k = 0; k < taken; ++k) EXPECT_EQ(writes[static_cast<size_t>(k)], IPageSink::kTakeSize);
    const qint64 restChunks = (page.size() - taken * IPageSink::kTakeSize) / CPageWriter::kChunkSize;
    const std::vector<int>& positions = progress.Positions();
    ASSERT_GE(positions.size(), static_cast<size_t>(restChunks));
    const std::vector<int> writing(positions.end() - restChunks, positions.end());
    EXPECT_EQ(writing.front(), static_cast<int>(100 * (taken * IPageSink::kTakeSize + 1024) / page.size()));
    EXPECT_EQ(progress.WindowsCreated(), 2);
  }
}

// Whatever stops a page that went to the disk while it was built, the
// previous page stays and nothing is left beside it.
TEST_F(PageJobTest, AStreamedPageThatEndsEarlyLeavesThePreviousPage) {
  const Paths fileList = LargeList();
  const int buildPolls = static_cast<int>(fileList.size());
  struct SRow {
    const char* m_name;
    int m_failWriteAt;
    bool m_bFailCommit;
    int m_cancelAtPoll;
  };
  const SRow rows[] = {
      {"a short write while building", 1, false, 0},
      {"a short write of the rest", 4, false, 0},
      {"a failed sync", 0, true, 0},
      {"a cancel while writing", 0, false, buildPolls + 1},
  };
  const QByteArray pagePath = m_tmp.WriteFile("out/page.htm", kPreviousPage);
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCountingFileSystem fileSystem;
    fileSystem.FailWriteAt(row.m_failWriteAt);
    if (row.m_bFailCommit) fileSystem.FailCommit();
    CScriptedProgressFactory progress;
    progress.CancelAtPoll(row.m_cancelAtPoll);
    CRecordingMessageBox box;
    CPageJob job(fileSystem, SystemLocalTime(), progress, box, ECodePage::Cp932);
    EXPECT_FALSE(job.Run(CFileList(fileList), Settings("out/page.htm")).Written());
    ASSERT_EQ(box.Messages().size(), 1u);
    if (row.m_cancelAtPoll == 0) {
      EXPECT_EQ(box.Messages()[0].m_text, QString::fromUtf8(SystemTexts::kWriteFailed) + QLatin1Char('\n') +
                                              QFile::decodeName(pagePath) + QStringLiteral(": ") +
                                              QString::fromLatin1(CCountingFileSystem::kInjectedFailure));
    } else {
      EXPECT_EQ(box.Messages()[0].m_text, QString::fromUtf8(SystemTexts::kStopped));
    }
    EXPECT_EQ(progress.WindowsStanding(), 0);
    EXPECT_EQ(CTempFolder::ReadFile(pagePath), kPreviousPage);
    EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("out")), Paths{"page.htm"});
  }

  // A full disk, made by a file-size limit in a child: the second take
  // crosses it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {IPageSink::kTakeSize + 1000, IPageSink::kTakeSize + 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    CPageJob job(SystemFileSystem(), SystemLocalTime(), progress, box, ECodePage::Cp932);
    const bool bFailed = job.Run(CFileList(fileList), Settings("out/page.htm")).m_status == CPageWriter::kNotWritten &&
                         box.Messages().size() == 1;
    ::_exit(bFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(CTempFolder::ReadFile(pagePath), kPreviousPage);
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("out")), Paths{"page.htm"});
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
  const QByteArray page = m_tmp.WriteFile("out/page.htm", kPreviousPage);
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCountingFileSystem fileSystem;
    fileSystem.RunOutOfMemoryIn(row.m_calls);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    CPageJob job(fileSystem, SystemLocalTime(), progress, box, ECodePage::Cp932, row.m_readers);
    EXPECT_FALSE(job.Run(CFileList(fileList), Settings("out/page.htm")).Written());
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_EQ(box.Messages()[0].m_text,
              QString::fromUtf8(SystemTexts::kWriteFailed) + QStringLiteral("\nout of memory"));
    EXPECT_EQ(box.Messages()[0].m_caption, QString::fromUtf8(SystemTexts::kCaptionError3));
    EXPECT_EQ(progress.WindowsStanding(), 0);
    EXPECT_EQ(CTempFolder::ReadFile(page), kPreviousPage);
    EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("out")), Paths{"page.htm"});
  }
}

// A device has no place of its own: the job says so, so no one names it.
TEST_F(PageJobTest, APageIntoADeviceIsNoRegularFile) {
  SPageSettings settings;
  settings.m_sPath = QStringLiteral("/dev/null");
  const SPageJobResult written = Run({}, settings);
  ASSERT_TRUE(written.Written());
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
  const SPageJobResult written = Run(fileList, settings);
  ASSERT_EQ(::chdir(previous), 0);
  ASSERT_TRUE(written.Written());
  // The path handed back is the one written, made full and clean once.
  EXPECT_EQ(written.m_path, m_tmp.PathOf("out/page.htm"));
  const QByteArray page = CTempFolder::ReadFile(written.m_path);
  EXPECT_TRUE(page.contains("<IMG src=\"../photos/a.jpg\" border=\"0\">")) << page.toStdString();
}

}  // namespace
