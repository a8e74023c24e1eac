#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "QtPrinters.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "media/FactsReader.h"
#include "media/FactsStep.h"
#include "media/PlayableMaker.h"
#include "media/PlayerStep.h"
#include "page/NewFileFolder.h"
#include "platform/ProgressWindow.h"

// Cancel pressed while a step has a file in hand: what was made stays and is
// taken up by the next run, what was being made leaves nothing behind, and
// the file in hand is made next time.
namespace {

// A window whose Cancel is pressed once the file in hand says so.
class CCancelOnCue : public IProgressFactory {
 public:
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override { return std::make_unique<CWindow>(m_bCue); }
  std::atomic<bool> m_bCue{false};

 private:
  class CWindow : public IProgressWindow {
   public:
    explicit CWindow(std::atomic<bool>& cue) : m_bCue(cue) {}
    bool OpenWindow() override { return true; }
    void SetBarRange(int, int) override {}
    void ShowStatus(const QString&) override {}
    void ShowProgress(int) override {}
    bool PollCancel() override { return m_bCue.load(); }

   private:
    std::atomic<bool>& m_bCue;
  };
};

// Waits for the step's stop, as a worker or a tool is ended by it.
void WaitForStop(const std::atomic<bool>* cancel) {
  for (int i = 0; i < 10000 && !(cancel && cancel->load()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool IsSlow(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1).startsWith("slow"); }

// Reads a picture's size from its name's length; a file named slow... is in
// hand when Cancel comes, and ends as `m_stopped` says a reader's does.
class CCuedReader : public IFactsReader {
 public:
  CCuedReader(std::atomic<bool>& cue, EFactsRead stopped) : m_bCue(cue), m_stopped(stopped) {}
  EFactsRead ReadFacts(int source, EFileKind, SMediaFacts* facts, const std::atomic<bool>* cancel, SMediaTags*,
                       SFactsNote*) override {
    const QByteArray path = CTempFolder::PathOfDescriptor(source);
    m_read.push_back(path.mid(path.lastIndexOf('/') + 1));
    *facts = SMediaFacts();
    if (IsSlow(path) && m_bSlowWaits) {
      m_bCue = true;
      WaitForStop(cancel);
      return m_stopped;
    }
    facts->m_nWidth = static_cast<int>(path.size());
    facts->m_nHeight = 1;
    return EFactsRead::Read;
  }

  std::atomic<bool>& m_bCue;
  EFactsRead m_stopped;
  bool m_bSlowWaits = true;
  std::vector<QByteArray> m_read;
};

class StopInsideAStepTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_folder.Prepare(nullptr)); }

  std::vector<QByteArray> Listed() const {
    std::vector<QByteArray> listed;
    m_folder.ListDerived(&listed);
    return listed;
  }

  CTempFolder m_temp;
  CCompanionFolder m_folder{m_temp.PathOf("page.htm")};
  CCancelOnCue m_progress;
};

TEST_F(StopInsideAStepTest, AFactsReadCutShortKeepsTheRecordsOfWhatWasRead) {
  // A worker ended by the stop reads as stopped, or as a file it could not
  // read: neither is a file that cannot be read.
  for (EFactsRead stopped : {EFactsRead::Stopped, EFactsRead::Unreadable}) {
    SCOPED_TRACE(static_cast<int>(stopped));
    CTempFolder temp;
    CCompanionFolder folder(temp.PathOf("page.htm"));
    ASSERT_TRUE(folder.Prepare(nullptr));
    std::vector<QByteArray> sources;
    for (const char* name : {"a.jpg", "b.jpg", "slow.jpg", "c.jpg"})
      sources.push_back(temp.WriteFile(name, "\xFF\xD8\xFF picture"));
    SFactsWanted wanted;
    wanted.m_bDimensions = true;
    CCancelOnCue progress;
    CCuedReader reader(progress.m_bCue, stopped);
    const auto run = [&](std::vector<SMadeMedia>* made) {
      std::vector<QByteArray> listed;
      folder.ListDerived(&listed);
      CFactsStep step(reader, folder, wanted, true, 1);
      auto window = progress.CreateProgressWindow();
      QString reason;
      return step.Run(sources, listed, *window, 0, 10, made, &reason);
    };
    std::vector<SMadeMedia> made;
    ASSERT_EQ(run(&made), IEntryMedia::EEnd::Cancelled);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_TRUE(made[0].m_bFinished && made[1].m_bFinished);
    EXPECT_EQ(made[1].m_media.m_facts.m_nWidth, sources[1].size());
    EXPECT_FALSE(made[2].m_bFinished);
    EXPECT_FALSE(made[3].m_bFinished);

    // The next run reads only what was not read, the file cut short among
    // them.
    progress.m_bCue = false;
    reader.m_bSlowWaits = false;
    reader.m_read.clear();
    ASSERT_EQ(run(&made), IEntryMedia::EEnd::Done);
    EXPECT_EQ(reader.m_read, (std::vector<QByteArray>{"slow.jpg", "c.jpg"}));
    for (size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(made[i].m_media.m_facts.m_nWidth, sources[i].size()) << i;
  }
}

// Writes a sound's copy as the real maker does, whole before it has its
// name; a file named slow... is half written when Cancel comes, and the
// maker then gives up on it.
class CCuedMaker : public IPlayableMaker {
 public:
  explicit CCuedMaker(std::atomic<bool>& cue) : m_bCue(cue) {}
  QStringList MissingPackages() const override { return {}; }
  SPlayable MakePlayable(int, const QByteArray& sourcePath, EPlayableKind, INewFileFolder& folder,
                         const QByteArray& key, int, const std::atomic<bool>* cancel) const override {
    m_made.push_back(sourcePath.mid(sourcePath.lastIndexOf('/') + 1));
    SPlayable playable;
    const QByteArray name = CCompanionFolder::DerivedName(key, "ogg");
    CNewFile part(folder, name);
    if (!part.IsOpen() || ::write(part.Fd(), "half", 4) != 4) return playable;
    if (IsSlow(sourcePath) && m_bSlowWaits) {
      m_bCue = true;
      WaitForStop(cancel);
      playable.m_sReason = QStringLiteral("cancelled");
      return playable;
    }
    if (!part.Publish(name, &playable.m_sReason)) return playable;
    playable.m_nResult = SPlayable::eCopy;
    playable.m_sPlay = name;
    return playable;
  }

  std::atomic<bool>& m_bCue;
  bool m_bSlowWaits = true;
  mutable std::vector<QByteArray> m_made;
};

TEST_F(StopInsideAStepTest, AConversionCutShortLeavesNothingAndLosesNothing) {
  // Larger first: the step converts the longest files first.
  const std::vector<QByteArray> sources = {m_temp.WriteFile("a.mp3", QByteArray(300, 'a')),
                                           m_temp.WriteFile("slow.mp3", QByteArray(200, 's')),
                                           m_temp.WriteFile("b.mp3", QByteArray(100, 'b'))};
  CCuedMaker maker(m_progress.m_bCue);
  const auto run = [&](std::vector<SMadeMedia>* made) {
    CPlayerStep step(maker, m_folder, 160, 1);
    auto window = m_progress.CreateProgressWindow();
    QString reason;
    return step.Run(sources, Listed(), *window, 0, 10, made, &reason);
  };
  std::vector<SMadeMedia> made;
  ASSERT_EQ(run(&made), IEntryMedia::EEnd::Cancelled);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_TRUE(made[0].m_bFinished);
  EXPECT_EQ(made[0].m_media.m_form, EMediaForm::Player);
  EXPECT_FALSE(made[1].m_bFinished);
  EXPECT_FALSE(made[2].m_bFinished);
  // The copy made stays; the half-written one is gone.
  EXPECT_EQ(CTempFolder::SortedNames(m_folder.Path()),
            (std::vector<QByteArray>{CCompanionFolder::kMarkerName, made[0].m_name}));

  m_progress.m_bCue = false;
  maker.m_bSlowWaits = false;
  maker.m_made.clear();
  ASSERT_EQ(run(&made), IEntryMedia::EEnd::Done);
  EXPECT_EQ(maker.m_made, (std::vector<QByteArray>{"slow.mp3", "b.mp3"}));
  for (const SMadeMedia& media : made) EXPECT_EQ(media.m_media.m_form, EMediaForm::Player);
}

}  // namespace
