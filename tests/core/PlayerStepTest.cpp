#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "FailingNewFileFolder.h"
#include "QtPrinters.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "media/PlayableMaker.h"
#include "media/PlayerStep.h"
#include "page/NewFileFolder.h"
#include "platform/SystemReason.h"

namespace {

// Answers by the source's name, as the real maker would by its content, and
// writes its files as the real one does: a video's poster, then its copy,
// each published whole. Called from the step's workers.
class CFakePlayableMaker : public IPlayableMaker {
 public:
  QStringList MissingPackages() const override { return {}; }

  SPlayable MakePlayable(int source, const QByteArray& sourcePath, EPlayableKind kind, INewFileFolder& folder,
                         const QByteArray& key, int, const std::atomic<bool>*) const override {
    ++m_calls;
    // The source comes open, and is the file the path names.
    struct stat opened, named;
    if (::fstat(source, &opened) != 0 || ::stat(sourcePath.constData(), &named) != 0 || opened.st_ino != named.st_ino)
      ++m_wrongSources;
    const QByteArray name = sourcePath.mid(sourcePath.lastIndexOf('/') + 1);
    SPlayable playable;
    if (name.startsWith("full")) {
      playable.m_nResult = SPlayable::eWriteFailed;
      playable.m_sReason = SystemReason(ENOSPC);
      return playable;
    }
    // A video of sound alone gets a sound's copy, with no poster.
    const bool bSoundOnly = name.startsWith("soundonly");
    if (kind == ePlayableVideo && !bSoundOnly) {
      playable.m_nWidth = 160;
      playable.m_nHeight = 90;
      playable.m_sPoster = CCompanionFolder::DerivedName(key, "poster.jpg", 160, 90);
      if (!Write(folder, playable.m_sPoster, "poster", &playable.m_sReason)) {
        playable.m_nResult = SPlayable::eWriteFailed;
        return playable;
      }
    }
    // A copy under a name not of its key, as a maker gone wrong might give.
    const QByteArray copy = CCompanionFolder::DerivedName(name.startsWith("elsewhere") ? "other" : key,
                                                          kind == ePlayableVideo && !bSoundOnly ? "webm" : "ogg");
    if (!Write(folder, copy, "copy of " + name, &playable.m_sReason)) {
      playable.m_nResult = SPlayable::eWriteFailed;
      return playable;
    }
    playable.m_nResult = SPlayable::eCopy;
    playable.m_sPlay = copy;
    return playable;
  }

  static bool Write(INewFileFolder& folder, const QByteArray& name, const QByteArray& data, QString* reason) {
    CNewFile file(folder, name);
    if (!file.IsOpen()) {
      *reason = file.Reason();
      return false;
    }
    if (::write(file.Fd(), data.constData(), data.size()) != data.size()) return false;
    return file.Publish(name, reason);
  }

  mutable std::atomic<int> m_calls{0};
  mutable std::atomic<int> m_wrongSources{0};
};

class PlayerStepTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_folder.Prepare(nullptr)); }

  // As the page job does: the folder listed once before its steps run.
  IEntryMedia::EEnd Run(const std::vector<QByteArray>& sources) {
    std::vector<QByteArray> listed;
    m_folder.ListDerived(&listed);
    CPlayerStep step(m_maker, m_folder, m_files, 160, 4);
    auto window = m_progress.CreateProgressWindow();
    m_reason.clear();
    return step.Run(sources, listed, *window, 0, 50, &m_made, &m_reason);
  }

  CTempFolder m_temp;
  CCompanionFolder m_folder{m_temp.PathOf("page.htm")};
  CFailingNewFileFolder m_files{m_folder};
  CFakePlayableMaker m_maker;
  CScriptedProgressFactory m_progress;
  std::vector<SMadeMedia> m_made;
  QString m_reason;
};

TEST_F(PlayerStepTest, ReusesACopyOnlyWithItsPoster) {
  const std::vector<QByteArray> sources = {m_temp.WriteFile("clip.avi", "video"),
                                           m_temp.WriteFile("song.mid", "sound"),
                                           m_temp.WriteFile("soundonly.mov", "video of sound")};
  ASSERT_EQ(Run(sources), IEntryMedia::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 3);
  EXPECT_EQ(m_maker.m_wrongSources, 0);
  ASSERT_EQ(m_made.size(), 3u);
  const SMadeMedia video = m_made[0];
  EXPECT_EQ(video.m_media.m_form, EMediaForm::Player);
  EXPECT_EQ(video.m_media.m_path, m_folder.PathOf(video.m_name));
  EXPECT_EQ(video.m_media.m_poster, m_folder.PathOf(video.m_secondName));
  EXPECT_EQ(video.m_media.m_nWidth, 160);
  EXPECT_EQ(m_made[1].m_media.m_form, EMediaForm::Player);

  EXPECT_EQ(m_made[2].m_media.m_form, EMediaForm::Player);
  EXPECT_TRUE(m_made[2].m_media.m_poster.isEmpty());

  // Found again by their names, nothing made twice, the sound of a video
  // without a poster neither.
  ASSERT_EQ(Run(sources), IEntryMedia::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 3);
  EXPECT_EQ(m_made[2].m_media.m_form, EMediaForm::Player);
  EXPECT_EQ(m_made[0].m_media.m_poster, video.m_media.m_poster);

  // A video copy without its poster is no player to reuse; a sound needs none.
  ASSERT_EQ(::unlink(m_folder.PathOf(video.m_secondName).constData()), 0);
  ASSERT_EQ(Run(sources), IEntryMedia::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 4);
  EXPECT_EQ(m_made[0].m_media.m_poster, video.m_media.m_poster);
}

TEST_F(PlayerStepTest, TakesOnlyACopyUnderItsOwnName) {
  ASSERT_EQ(Run({m_temp.WriteFile("elsewhere.avi", "video"), m_temp.WriteFile("elsewhere.mp3", "sound")}),
            IEntryMedia::EEnd::Done);
  for (const SMadeMedia& made : m_made) {
    EXPECT_TRUE(made.m_bFinished);
    EXPECT_EQ(made.m_media.m_form, EMediaForm::Own);
    EXPECT_TRUE(made.m_name.isEmpty());
  }
}

// A copy the folder cannot take fails the job, as any file it cannot write,
// rather than leave a page short of a player without a word.
TEST_F(PlayerStepTest, AFolderThatCannotTakeACopyFailsTheJob) {
  ASSERT_EQ(Run({m_temp.WriteFile("full.mp3", "sound")}), IEntryMedia::EEnd::Failed);
  EXPECT_EQ(m_reason, m_folder.ReasonAt(SystemReason(ENOSPC)));

  m_files.FailPublish(1, QStringLiteral("Permission denied"));
  ASSERT_EQ(Run({m_temp.WriteFile("clip.avi", "video")}), IEntryMedia::EEnd::Failed);
  EXPECT_EQ(m_reason, m_folder.ReasonAt(QStringLiteral("Permission denied")));
  // Neither the poster nor a copy without it.
  EXPECT_EQ(m_files.Published(), std::vector<QByteArray>());
  EXPECT_EQ(CTempFolder::SortedNames(m_folder.Path()), std::vector<QByteArray>{CCompanionFolder::kMarkerName});
}

// A pipe named like a sound would hang a reader, and a device may be read
// for ever: neither is opened, and each keeps its plain cell.
TEST_F(PlayerStepTest, ASourceThatIsNoFileIsNeverOpened) {
  const QByteArray fifo = m_temp.PathOf("pipe.mp3");
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const QByteArray device = m_temp.MakeLink("zero.avi", "/dev/zero");
  ASSERT_EQ(Run({fifo, device}), IEntryMedia::EEnd::Done);
  EXPECT_EQ(m_maker.m_calls, 0);
  for (const SMadeMedia& made : m_made) {
    EXPECT_TRUE(made.m_bFinished);
    EXPECT_EQ(made.m_media.m_form, EMediaForm::Own);
  }
}

}  // namespace
