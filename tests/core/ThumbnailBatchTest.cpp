/*
 * Runs the thumbnail batch on real files in a temporary folder, with a fake maker whose outcome is
 * chosen by the start of each source's name. The fixture prepares and lists the companion folder,
 * runs the batch with four workers, then keeps its outcomes, used names and failure reason for the
 * test to check. Folder and maker outlive each run, so a second run in the same test meets the
 * thumbnails of the first. Call counts show what was reused or left undone, and folder listings
 * show what was left on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <thread>

#include "QtPrinters.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "media/ThumbnailBatch.h"

namespace {

// Answers by the source's name, as a real maker would by its content, and
// writes a stand-in JPEG; a "huge" one runs out of memory half way. Called
// from the batch's workers.
class CFakeMaker : public IThumbnailMaker {
 public:
  // The source comes as a descriptor, so its name is found again through the temporary folder's
  // helper. The prefix picks the outcome; names without a special prefix, such as a.jpg, get a
  // thumbnail. The stop flag is not looked at, so a call under way runs to its end even after a
  // cancel.
  SThumbnail MakeThumbnail(int source, int box, int destination, const std::atomic<bool>*, int) override {
    // Counted before the outcome is chosen, so broken, small and failing sources count as calls
    // too.
    ++m_calls;
    if (m_delay.count() > 0) std::this_thread::sleep_for(m_delay);
    const QByteArray path = CTempFolder::PathOfDescriptor(source);
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    SThumbnail result;
    // The untouched result stands for a picture that cannot be decoded; the first test expects
    // Undecodable for it.
    if (name.startsWith("broken")) return result;
    if (name.startsWith("small")) {
      result.m_result = EThumbnail::InsideBox;
      result.m_nWidth = 20;
      result.m_nHeight = 10;
      return result;
    }
    if (name.startsWith("huge")) {
      // The partial write comes before the throw so that the batch has a begun file to clear away.
      Write(destination, "half a thumbnail");
      throw std::bad_alloc();
    }
    // A "full" name fails before a byte is written; a real write that fails or falls short takes
    // the same way out.
    if (name.startsWith("full") || !Write(destination, "thumbnail of " + name)) {
      result.m_result = EThumbnail::WriteFailed;
      result.m_sReason = QString::fromLocal8Bit(strerror(ENOSPC));
      return result;
    }
    result.m_result = EThumbnail::Made;
    // Every thumbnail is twice as wide as high: a box of 320 gives 320x160, which the tests look
    // for in the file's name.
    result.m_nWidth = box;
    result.m_nHeight = box / 2;
    return result;
  }

  // A short write counts as a failure, as does the -1 of an error, since neither equals the data's
  // size.
  static bool Write(int fd, const QByteArray& data) { return write(fd, data.constData(), data.size()) == data.size(); }

  // Atomic because the workers count at the same time. The delay below is plain, so set it before
  // a run starts, not during one.
  std::atomic<int> m_calls{0};
  std::chrono::milliseconds m_delay{0};
};

class ThumbnailBatchTest : public ::testing::Test {
 protected:
  std::vector<QByteArray> Pictures(const std::vector<QByteArray>& names) {
    std::vector<QByteArray> paths;
    // The name is part of the content, so two pictures never hold the same bytes.
    for (const QByteArray& name : names) paths.push_back(m_temp.WriteFile("photos/" + name, "\xFF\xD8\xFF picture " + name));
    return paths;
  }

  // As the page job does: the folder prepared and listed once before its
  // steps run.
  CThumbnailBatch::EEnd Run(const std::vector<QByteArray>& sources, int box = 320) {
    QString prepared;
    EXPECT_TRUE(m_folder.Prepare(&prepared)) << prepared.toStdString();
    std::vector<QByteArray> listed;
    m_folder.ListDerived(&listed);
    CThumbnailBatch batch(m_maker, m_folder, box, 4);
    auto window = m_progress.CreateProgressWindow();
    const CThumbnailBatch::EEnd end = batch.Run(sources, listed, *window, 0, 50);
    // Copied out because the batch ends with this function. When the run throws, these lines are
    // skipped and the members keep the values of the run before.
    m_outcomes = batch.Outcomes();
    m_used = batch.UsedNames();
    m_reason = batch.FailureReason();
    return end;
  }

  std::vector<QByteArray> FolderNames() const { return CTempFolder::SortedNames(m_folder.Path()); }

  CTempFolder m_temp;
  // Built from m_temp, so it must stay declared after it. For page.htm the folder is page_files,
  // the path the prune test writes to.
  CCompanionFolder m_folder{m_temp.PathOf("page.htm")};
  CFakeMaker m_maker;
  CScriptedProgressFactory m_progress;
  std::vector<SThumbnailOutcome> m_outcomes;
  std::set<QByteArray> m_used;
  QString m_reason;
};

TEST_F(ThumbnailBatchTest, OutcomesFollowTheListAndNameTheThumbnails) {
  const auto sources = Pictures({"a.jpg", "small.gif", "broken.jpg", "b.jpg"});
  std::vector<QByteArray> list = sources;
  // The repeat must share the first entry's thumbnail, and the missing file must end as
  // Undecodable without stopping the run.
  list.push_back(sources[0]);
  list.push_back(m_temp.PathOf("photos/gone.jpg"));
  ASSERT_EQ(Run(list), CThumbnailBatch::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 4);  // once each, the repeat and the missing file not at all

  ASSERT_EQ(m_outcomes.size(), list.size());
  const EThumbnail expected[] = {EThumbnail::Made, EThumbnail::InsideBox, EThumbnail::Undecodable,
                                 EThumbnail::Made, EThumbnail::Made,      EThumbnail::Undecodable};
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].toStdString());
    EXPECT_EQ(m_outcomes[i].m_result, expected[i]);
    EXPECT_EQ(m_outcomes[i].m_name.isEmpty(), expected[i] != EThumbnail::Made);
  }
  EXPECT_EQ(m_outcomes[0].m_nWidth, 320);
  EXPECT_EQ(m_outcomes[0].m_nHeight, 160);
  EXPECT_TRUE(m_outcomes[0].m_name.endsWith("_320x160.jpg"));
  EXPECT_EQ(m_outcomes[1].m_nWidth, 20);
  EXPECT_EQ(m_outcomes[4].m_name, m_outcomes[0].m_name);
  EXPECT_NE(m_outcomes[3].m_name, m_outcomes[0].m_name);
  EXPECT_EQ(CTempFolder::ReadFile(m_folder.PathOf(m_outcomes[3].m_name)), QByteArray("thumbnail of b.jpg"));
  // Nothing but the marker and the two thumbnails: no temporary file is left.
  EXPECT_EQ(FolderNames().size(), 3u);
  EXPECT_EQ(m_used, (std::set<QByteArray>{m_outcomes[0].m_name, m_outcomes[3].m_name}));
  // The run was given the part from 0 to 50 of the bar and must end at its upper end, even with
  // sources that gave no thumbnail.
  EXPECT_EQ(m_progress.Positions().back(), 50);
}

TEST_F(ThumbnailBatchTest, ASecondRunReusesEveryUnchangedThumbnail) {
  const auto sources = Pictures({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  const auto first = m_outcomes;
  const auto folderBefore = FolderNames();
  // Set to zero so that the next check counts the second run alone.
  m_maker.m_calls = 0;

  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 0);
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_TRUE(m_outcomes[i].m_bReused);
    EXPECT_EQ(m_outcomes[i].m_name, first[i].m_name);
    EXPECT_EQ(m_outcomes[i].m_nWidth, first[i].m_nWidth);
    EXPECT_EQ(m_outcomes[i].m_nHeight, first[i].m_nHeight);
  }
  EXPECT_EQ(FolderNames(), folderBefore);

  // A rewritten source and another box each need a new thumbnail.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Only the file's times change, not its bytes or path, and that must be enough for a new name.
  // The other two sources are reused, hence one call.
  utimes(sources[1].constData(), times);
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 1);
  EXPECT_NE(m_outcomes[1].m_name, first[1].m_name);
  m_maker.m_calls = 0;
  // The 320 thumbnails are still in the folder, but none fits a box of 200, so all three are made
  // again.
  ASSERT_EQ(Run(sources, 200), CThumbnailBatch::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 3);
}

TEST_F(ThumbnailBatchTest, RemovingAPhotoPrunesOnlyItsThumbnail) {
  auto sources = Pictures({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  // A file the batch did not make, which the prune must leave alone.
  m_temp.WriteFile("page_files/notes.txt", "mine");
  const QByteArray removed = m_outcomes[1].m_name;
  sources.erase(sources.begin() + 1);
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  // m_used comes from the second run, which no longer had b.jpg, so its thumbnail is the one file
  // removed.
  EXPECT_EQ(m_folder.Prune(m_used), 1);
  std::vector<QByteArray> expected = {m_outcomes[0].m_name, m_outcomes[1].m_name, CCompanionFolder::kMarkerName,
                                      m_folder.UsesName(), "notes.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(), expected);
  // Makes sure the removed name is not also that of a kept thumbnail, which would let the
  // comparison above pass without a removal.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), removed), 0);
}

TEST_F(ThumbnailBatchTest, AFailedWriteStopsTheRunAndKeepsThePreviousThumbnails) {
  const auto sources = Pictures({"a.jpg", "b.jpg"});
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  const auto before = FolderNames();

  // The failing source stands between two good ones, and the earlier pictures go in front, so the
  // run has thumbnails to reuse before it fails.
  auto more = Pictures({"c.jpg", "full.jpg", "d.jpg"});
  more.insert(more.begin(), sources.begin(), sources.end());
  ASSERT_EQ(Run(more), CThumbnailBatch::EEnd::Failed);
  EXPECT_EQ(m_reason, m_folder.ReasonAt(QString::fromLocal8Bit(strerror(ENOSPC))));
  // The caller writes no page and so prunes nothing: every thumbnail of the
  // page that stands is still there, and no temporary file is left.
  for (const QByteArray& name : before) EXPECT_TRUE(QFile::exists(QFile::decodeName(m_folder.PathOf(name))));
  for (const QByteArray& name : FolderNames()) EXPECT_FALSE(name.contains(".part-")) << name.constData();
}

// Memory that runs out on a worker reaches the caller's thread, where the job
// can say so, rather than ending the program.
TEST_F(ThumbnailBatchTest, MemoryRunningOutOnAWorkerStopsTheRunOnTheCallersThread) {
  const auto sources = Pictures({"a.jpg", "b.jpg"});
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Done);
  const auto before = FolderNames();

  // The throwing source comes first, with 40 ordinary ones behind it. The delay keeps the other
  // workers from finishing the list before the stop reaches them, so fewer than 40 calls show that
  // it did.
  std::vector<QByteArray> names = {"huge.jpg"};
  for (int i = 0; i < 40; ++i) names.push_back("p" + QByteArray::number(i) + ".jpg");
  m_maker.m_calls = 0;
  m_maker.m_delay = std::chrono::milliseconds(5);
  EXPECT_THROW(Run(Pictures(names)), std::bad_alloc);
  EXPECT_LT(m_maker.m_calls, 40);
  for (const QByteArray& name : before) EXPECT_TRUE(QFile::exists(QFile::decodeName(m_folder.PathOf(name))));
  for (const QByteArray& name : FolderNames()) EXPECT_FALSE(name.contains(".part-")) << name.constData();
}

TEST_F(ThumbnailBatchTest, CancelStopsPromptly) {
  std::vector<QByteArray> names;
  for (int i = 0; i < 400; ++i) names.push_back("p" + QByteArray::number(i) + ".jpg");
  const auto sources = Pictures(names);
  m_maker.m_delay = std::chrono::milliseconds(10);
  m_progress.CancelAtPoll(2);
  // Taken after the 400 files are written, so that their writing does not count against the time
  // limit.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(sources), CThumbnailBatch::EEnd::Cancelled);
  // Four workers at 10 ms a picture need a second for all of them.
  EXPECT_LT(m_maker.m_calls, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  for (const QByteArray& name : FolderNames()) EXPECT_FALSE(name.contains(".part-")) << name.constData();
}

}  // namespace
