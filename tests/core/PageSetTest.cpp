#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    const char* m_set;  // null for a name that is not a page's
    qint64 m_number;
    qint64 m_generation;
  };
  const SRow rows[] = {
      {"index.htm.page-2.g1.htm", "index.htm", 2, 1},
      {"index.page-10.g7.html", "index", 10, 7},
      {"a.page-2.g1.page-3.g2.HTM", "a.page-2.g1", 3, 2},
      {"page-2.htm", "", 2, 0},
      {"page-99999999.HTM", "", 99999999, 0},
      {"index.htm.page-1.g1.htm", nullptr, 0, 0},
      {"index.htm.page-02.g1.htm", nullptr, 0, 0},
      {"index.htm.page-2.g0.htm", nullptr, 0, 0},
      {"index.htm.page-2.htm", nullptr, 0, 0},
      {"index.htm.page-2.g1", nullptr, 0, 0},
      {"index.htm.page-2.g1.htm.bak", nullptr, 0, 0},
      {".page-2.g1.htm", nullptr, 0, 0},
      {"index.htm.page-2.g1.ht-m", nullptr, 0, 0},
      {"page-1.htm", nullptr, 0, 0},
      {"page-02.htm", nullptr, 0, 0},
      {"page-2.htm.bak", nullptr, 0, 0},
      {"Page-2.htm", nullptr, 0, 0},
      {"page--2.htm", nullptr, 0, 0},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCompanionFolder::SPageName parts;
    EXPECT_EQ(CCompanionFolder::ParsePageName(row.m_name, &parts), row.m_set != nullptr);
    EXPECT_EQ(CCompanionFolder::IsOwnName(row.m_name), row.m_set != nullptr);
    if (!row.m_set) continue;
    EXPECT_EQ(parts.m_set, QByteArray(row.m_set));
    EXPECT_EQ(parts.m_number, row.m_number);
    EXPECT_EQ(parts.m_generation, row.m_generation);
  }
  // Each page's set has names of its own, whatever its extension.
  EXPECT_EQ(CCompanionFolder::PageName(3, 2, "/w/index.html"), "index.html.page-3.g2.html");
  EXPECT_EQ(CCompanionFolder::PageName(3, 1, "/w/index"), "index.page-3.g1.htm");
  EXPECT_EQ(CCompanionFolder::PageName(3, 1, "/w/a.b-c"), "a.b-c.page-3.g1.htm");
  const QByteArray longName(240, 'n');
  const QByteArray made = CCompanionFolder::PageName(99999999, 999999999999, "/w/" + longName + ".htm");
  EXPECT_LE(made.size(), 255);
  CCompanionFolder::SPageName parts;
  ASSERT_TRUE(CCompanionFolder::ParsePageName(made, &parts));
  EXPECT_EQ(parts.m_set, CCompanionFolder::SetOf("/w/" + longName + ".htm"));
  EXPECT_NE(parts.m_set, CCompanionFolder::SetOf("/w/" + longName + ".html"));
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
  ASSERT_EQ(previous.count("out/index_files/index.htm.page-4.g1.htm"), 1u);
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
  const Snapshot after = Take("out");
  EXPECT_EQ(after.count("out/index_files/index.htm.page-4.g2.htm"), 1u);
  EXPECT_EQ(after.count("out/index_files/index.htm.page-4.g1.htm"), 0u);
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

// Pages of an earlier set go once no page's list names them; a file of any
// other name or kind stays, whatever it looks like. Pages whose names differ
// only in their extension share the folder but never a page.
TEST_F(PageSetTest, StalePagesArePrunedAndOtherFilesStay) {
  ASSERT_TRUE(Run(List(450), Settings("out/index.htm", 100)));
  ASSERT_TRUE(Run(List(300), Settings("out/index.html", 100)));
  const Paths others = {"Page-3.htm", "notes.txt", "page-02.htm", "page-1.htm", "page-3.htm.bak",
                        "page-8.htm", "page-9.htm", "index.htm.page-3.g3.htm"};
  for (const QByteArray& name : others) {
    if (name == "page-8.htm" || name == "index.htm.page-3.g3.htm")
      m_tmp.MakeFolder("out/index_files/" + name);
    else if (name == "page-9.htm")
      m_tmp.MakeLink("out/index_files/" + name, "notes.txt");
    else
      m_tmp.WriteFile("out/index_files/" + name, "the user's");
  }
  const auto pages = [&]() {
    Paths names;
    for (const QByteArray& name : CTempFolder::SortedNames(m_tmp.PathOf("out/index_files")))
      if (CCompanionFolder::ParsePageName(name, nullptr) && std::find(others.begin(), others.end(), name) == others.end()) names.push_back(name);
    return names;
  };
  ASSERT_EQ(pages(), (Paths{"index.htm.page-2.g1.htm", "index.htm.page-3.g1.htm", "index.htm.page-4.g1.htm",
                            "index.htm.page-5.g1.htm", "index.html.page-2.g1.html", "index.html.page-3.g1.html"}));

  // The next set skips a generation whose name something holds, and leaves
  // that alone.
  ASSERT_TRUE(Run(List(150), Settings("out/index.htm", 100)));
  EXPECT_EQ(pages(), (Paths{"index.htm.page-2.g4.htm", "index.html.page-2.g1.html", "index.html.page-3.g1.html"}));
  const QByteArray second = CTempFolder::ReadFile(m_tmp.PathOf("out/index_files/index.htm.page-2.g4.htm"));
  EXPECT_TRUE(second.contains("150件中 101–150件"));

  // A page without an extension has a set of its own.
  ASSERT_TRUE(Run(List(250), Settings("out/index", 100)));
  EXPECT_EQ(CTempFolder::ReadFile(m_tmp.PathOf("out/index_files/index.htm.page-2.g4.htm")), second);
  EXPECT_TRUE(CTempFolder::ReadFile(m_tmp.PathOf("out/index_files/index.page-3.g1.htm")).contains("250件中 201–250件"));

  // Once the other page is gone, so are its pages; one page uses none.
  ASSERT_EQ(::unlink(m_tmp.PathOf("out/index.html").constData()), 0);
  ASSERT_TRUE(Run(List(150), Settings("out/index.htm", 0)));
  EXPECT_EQ(pages(), (Paths{"index.page-2.g1.htm", "index.page-3.g1.htm"}));
  for (const QByteArray& name : others) {
    SCOPED_TRACE(name.constData());
    struct stat status;
    EXPECT_EQ(::lstat(m_tmp.PathOf("out/index_files/" + name).constData(), &status), 0);
  }
}

}  // namespace
