#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <map>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "output/PageJob.h"
#include "page/PageBuilder.h"
#include "page/PageNavigation.h"
#include "platform/LocalTime.h"
#include "platform/StopSignals.h"
#include "platform/SystemTexts.h"

namespace {

using Paths = std::vector<QByteArray>;
// Every file of a folder and of its companion folder, hidden ones too, by
// its name there, with its content.
using Snapshot = std::map<QByteArray, QByteArray>;

// Progress windows that raise a signal at one poll, as a user's kill would
// arrive while the pages are built.
class CSignallingProgress : public IProgressFactory {
 public:
  CSignallingProgress(int atPoll, int signal) : m_atPoll(atPoll), m_signal(signal) {}
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override { return std::make_unique<CWindow>(*this); }

 private:
  class CWindow : public IProgressWindow {
   public:
    explicit CWindow(CSignallingProgress& owner) : m_owner(owner) {}
    bool OpenWindow() override { return true; }
    void SetBarRange(int, int) override {}
    void ShowStatus(const QString&) override {}
    void ShowProgress(int) override {}
    bool PollCancel() override {
      if (++m_owner.m_polls == m_owner.m_atPoll) ::raise(m_owner.m_signal);
      return false;
    }

   private:
    CSignallingProgress& m_owner;
  };
  int m_atPoll;
  int m_signal;
  int m_polls = 0;
};

class PageSetTest : public ::testing::Test {
 protected:
  // `count` entries in the list's order, none of which need exist; those
  // from `longFrom` on have long names, so their pages are larger.
  Paths List(int count, int longFrom = -1) const {
    Paths list;
    const QByteArray deep = QByteArray(200, 'd') + '/' + QByteArray(200, 'e') + '/' + QByteArray(200, 'f');
    for (int i = 0; i < count; ++i) {
      const QByteArray folder = longFrom >= 0 && i >= longFrom ? "in/" + deep : QByteArray("in");
      list.push_back(m_tmp.PathOf(folder + "/file " + QByteArray::number(i) + ".txt"));
    }
    return list;
  }

  SPageSettings Settings(const QByteArray& page, int perPage) const {
    SPageSettings settings;
    settings.m_sPath = QFile::decodeName(m_tmp.PathOf(page));
    settings.m_sTitle = QStringLiteral("一覧");
    settings.m_nPerPage = perPage;
    return settings;
  }

  bool Run(const Paths& list, const SPageSettings& settings, IProgressFactory& progress, IFileSystem& fileSystem,
           CRecordingMessageBox& box) {
    CPageJob job(fileSystem, SystemLocalTime(), progress, box, ECodePage::Utf8);
    return job.Run(CFileList(list), settings).Written();
  }
  bool Run(const Paths& list, const SPageSettings& settings) {
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    const bool result = Run(list, settings, progress, SystemFileSystem(), box);
    EXPECT_TRUE(box.Messages().empty());
    return result;
  }

  Snapshot Take(const QByteArray& folder) const {
    Snapshot files;
    for (const QByteArray& relative : {folder, folder + "/index_files"}) {
      for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf(relative))) {
        const QByteArray path = m_tmp.PathOf(relative + '/' + name);
        QFile file(QFile::decodeName(path));
        files[relative + '/' + name] = file.open(QIODevice::ReadOnly) ? file.readAll() : "(not a file)";
      }
    }
    return files;
  }

  CTempFolder m_tmp;
};

TEST_F(PageSetTest, PageNamesOfOurFormOnly) {
  struct SRow {
    const char* m_name;
    int m_number;  // 0 for a name that is not a page's
  };
  const SRow rows[] = {
      {"page-2.htm", 2},     {"page-10.html", 10}, {"page-99999999.HTM", 99999999},
      {"page-1.htm", 0},     {"page-02.htm", 0},   {"page-2", 0},
      {"page-2.htm.bak", 0}, {"Page-2.htm", 0},    {"page-.htm", 0},
      {"page-2x.htm", 0},    {"page--2.htm", 0},   {"page-2.ht-m", 0},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    int number = 0;
    EXPECT_EQ(CCompanionFolder::ParsePageName(row.m_name, &number), row.m_number != 0);
    EXPECT_EQ(number, row.m_number);
    EXPECT_EQ(CCompanionFolder::IsOwnName(row.m_name), row.m_number != 0);
  }
  EXPECT_EQ(CCompanionFolder::PageName(3, "/w/index.html"), "page-3.html");
  EXPECT_EQ(CCompanionFolder::PageName(3, "/w/index"), "page-3.htm");
  EXPECT_EQ(CCompanionFolder::PageName(3, "/w/.hidden"), "page-3.htm");
  EXPECT_EQ(CCompanionFolder::PageName(3, "/w/a.b-c"), "page-3.htm");
}

TEST_F(PageSetTest, LongRunsOfNumbersAreShortenedAroundTheCurrentPage) {
  struct SRow {
    int m_current, m_count;
    std::vector<int> m_shown;  // 0 for a gap
  };
  const SRow rows[] = {
      {1, 1, {1}},
      {1, 2, {1, 2}},
      {8, 200, {1, 0, 7, 8, 9, 0, 200}},
      {1, 200, {1, 2, 0, 200}},
      {200, 200, {1, 0, 199, 200}},
      {3, 9, {1, 2, 3, 4, 0, 9}},
      {4, 9, {1, 2, 3, 4, 5, 0, 9}},
      {5, 9, {1, 0, 4, 5, 6, 0, 9}},
      {3, 5, {1, 2, 3, 4, 5}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.m_current) + " of " + std::to_string(row.m_count));
    EXPECT_EQ(CPageNavigation::ShownNumbers(row.m_current, row.m_count), row.m_shown);
  }
  EXPECT_EQ(CPageNavigation::Grouped(200000), "200,000");
  EXPECT_EQ(CPageNavigation::Grouped(1001), "1,001");
  EXPECT_EQ(CPageNavigation::Grouped(999), "999");
}

// No number, a number out of range, or no more entries than one page holds:
// the page is the one page, and no folder is made beside it.
TEST_F(PageSetTest, OnePageIsThePageAsBefore) {
  const Paths list = List(100);
  CScriptedProgressFactory progress;
  CRecordingMessageBox box;
  CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, box, ECodePage::Utf8);
  const QByteArray alone =
      builder.BuildPage(CFileList(list), m_tmp.PathOf("out/index.htm"), Settings("out/index.htm", 0));
  for (int perPage : {0, 50, 100, 100001}) {
    SCOPED_TRACE(perPage);
    EXPECT_TRUE(Run(list, Settings("out/index.htm", perPage)));
    EXPECT_EQ(CTempFolder::ReadFile(m_tmp.PathOf("out/index.htm")), alone);
    EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("out")), Paths{"index.htm"});
  }
}

// Cancel, a failed write of any page and a stop signal, each at a point
// where some pages are written: the previous set stays as it was, byte for
// byte, and no temporary file is left.
TEST_F(PageSetTest, AnUnfinishedSetLeavesThePreviousSet) {
  const SPageSettings settings = Settings("out/index.htm", 100);
  ASSERT_TRUE(Run(List(350), settings));
  const Snapshot previous = Take("out");
  ASSERT_EQ(previous.count("out/index_files/page-4.htm"), 1u);
  // Polls are one per entry: 250 is on the third page.
  const Paths list = List(380, 200);
  const QString stopped = QString::fromUtf8(SystemTexts::kStopped);
  {
    SCOPED_TRACE("cancel");
    CScriptedProgressFactory progress;
    progress.CancelAtPoll(250);
    CRecordingMessageBox box;
    EXPECT_FALSE(Run(list, settings, progress, SystemFileSystem(), box));
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_EQ(box.Messages()[0].m_text, stopped);
    EXPECT_EQ(progress.WindowsStanding(), 0);
    EXPECT_TRUE(Take("out") == previous) << "the previous set changed";
  }
  {
    SCOPED_TRACE("a failed write of the first page");
    CCountingFileSystem fileSystem;
    fileSystem.FailWriteAt(1);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    EXPECT_FALSE(Run(list, settings, progress, fileSystem, box));
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_TRUE(box.Messages()[0].m_text.startsWith(QString::fromUtf8(SystemTexts::kWriteFailed)));
    EXPECT_TRUE(Take("out") == previous) << "the previous set changed";
  }
  struct SChild {
    const char* m_name;
    int m_signal;  // 0: a full disk, by a file-size limit the long names' page crosses
  };
  for (const SChild& row :
       {SChild{"a full disk on the third page", 0}, SChild{"SIGTERM", SIGTERM}, SChild{"SIGINT", SIGINT}}) {
    SCOPED_TRACE(row.m_name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CRecordingMessageBox box;
      if (row.m_signal == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {150000, 150000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CScriptedProgressFactory progress;
        const bool bFailed = !Run(list, settings, progress, SystemFileSystem(), box) && box.Messages().size() == 1;
        ::_exit(bFailed ? 0 : 1);
      }
      CStopSignals::Install();
      CSignallingProgress progress(250, row.m_signal);
      Run(list, settings, progress, SystemFileSystem(), box);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (row.m_signal == 0)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.m_signal) << "child status " << status;
    EXPECT_TRUE(Take("out") == previous) << "the previous set changed";
  }
  // And the set is written when nothing stops it.
  ASSERT_TRUE(Run(list, settings));
  EXPECT_EQ(Take("out").count("out/index_files/page-4.htm"), 1u);
  EXPECT_FALSE(Take("out") == previous);
}

// A held stop signal ends the program only once it is released, so the set
// is put in place whole.
TEST_F(PageSetTest, AHeldStopSignalWaitsForTheRelease) {
  const QByteArray marker = m_tmp.PathOf("released");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CStopSignals::Install();
    CStopSignals::Hold();
    ::raise(SIGTERM);
    m_tmp.WriteFile("released", "y");
    CStopSignals::Release();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "child status " << status;
  EXPECT_EQ(CTempFolder::ReadFile(marker), "y");
}

// Pages of an earlier, longer set go once no page's list names them; a
// file of any other name or kind stays, whatever it looks like.
TEST_F(PageSetTest, StalePagesArePrunedAndOtherFilesStay) {
  ASSERT_TRUE(Run(List(450), Settings("out/index.htm", 100)));
  // A page whose name differs only in its extension shares the folder.
  ASSERT_TRUE(Run(List(300), Settings("out/index.html", 100)));
  const Paths others = {"Page-3.htm",     "notes.txt",  "page-02.htm", "page-1.htm",
                        "page-3.htm.bak", "page-8.htm", "page-9.htm"};
  for (const QByteArray& name : others) {
    if (name == "page-8.htm")
      m_tmp.MakeFolder("out/index_files/" + name);
    else if (name == "page-9.htm")
      m_tmp.MakeLink("out/index_files/" + name, "notes.txt");
    else
      m_tmp.WriteFile("out/index_files/" + name, "the user's");
  }
  const auto pages = [&]() {
    Paths names;
    for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf("out/index_files")))
      if (CCompanionFolder::ParsePageName(name)) names.push_back(name);
    return names;
  };
  ASSERT_EQ(pages(), (Paths{"page-2.htm", "page-2.html", "page-3.htm", "page-3.html", "page-4.htm", "page-5.htm",
                            "page-8.htm", "page-9.htm"}));

  ASSERT_TRUE(Run(List(150), Settings("out/index.htm", 100)));
  EXPECT_EQ(pages(), (Paths{"page-2.htm", "page-2.html", "page-3.html", "page-8.htm", "page-9.htm"}));
  EXPECT_TRUE(CTempFolder::ReadFile(m_tmp.PathOf("out/index_files/page-2.htm")).contains("150件中 101–150件"));

  // A set that would need a name a folder or a link holds is not written.
  const Snapshot before = Take("out");
  {
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    EXPECT_FALSE(Run(List(850), Settings("out/index.htm", 100), progress, SystemFileSystem(), box));
    ASSERT_EQ(box.Messages().size(), 1u);
    EXPECT_TRUE(box.Messages()[0].m_text.contains(QString::fromLatin1(CCompanionFolder::kNotPlain)));
    EXPECT_TRUE(Take("out") == before) << "the previous set changed";
  }

  // Once the other page is gone, so are its pages; one page uses none.
  ASSERT_EQ(::unlink(m_tmp.PathOf("out/index.html").constData()), 0);
  ASSERT_TRUE(Run(List(150), Settings("out/index.htm", 0)));
  EXPECT_EQ(pages(), (Paths{"page-8.htm", "page-9.htm"}));
  for (const QByteArray& name : others) {
    SCOPED_TRACE(name.constData());
    struct stat status;
    EXPECT_EQ(::lstat(m_tmp.PathOf("out/index_files/" + name).constData(), &status), 0);
  }
}

}  // namespace
