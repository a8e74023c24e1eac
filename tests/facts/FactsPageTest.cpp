#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "FactsFixtures.h"
#include "PlayerFixtures.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "facts/WorkerFactsReader.h"
#include "media/FactsStep.h"
#include "media/PageMedia.h"
#include "page/FileList.h"
#include "media/ThumbnailMaker.h"
#include "page/PageSettings.h"

using namespace FactsFixtures;

namespace {

// Every picture gets a thumbnail of 7 by 5, which a later run finds.
class CSmallThumbnailMaker : public IThumbnailMaker {
 public:
  SThumbnail MakeThumbnail(int, int, int destination, const std::atomic<bool>*, int) override {
    SThumbnail made;
    made.m_result = ::write(destination, "thumbnail", 9) == 9 ? EThumbnail::Made : EThumbnail::WriteFailed;
    made.m_nWidth = 7;
    made.m_nHeight = 5;
    return made;
  }
};

// The names of the files opened in one folder while it watches, by anyone:
// the kernel tells, whoever opens them.
class COpenWatch {
 public:
  explicit COpenWatch(const QByteArray& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(m_fd, folder.constData(), IN_OPEN);
  }
  ~COpenWatch() { close(m_fd); }
  std::vector<QByteArray> Opened() const {
    std::vector<QByteArray> names;
    alignas(struct inotify_event) char buffer[16384];
    ssize_t got;
    while ((got = read(m_fd, buffer, sizeof buffer)) > 0)
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(at);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) names.push_back(QByteArray(event->name));
        at += sizeof *event + event->len;
      }
    return names;
  }

 private:
  int m_fd;
};

class FactsPageTest : public ::testing::Test {
 protected:
  FactsPageTest() : m_reader(PEMTAR_FACTS) {
    m_settings.m_bTaken = m_settings.m_bDimensions = m_settings.m_bDuration = 1;
    m_files = {
        m_temp.WriteFile("src/photo.jpg", WithExif(Encode(Halves(40, 20), "JPEG"), ExifTiff(8, "2022:03:04 05:06:07"))),
        m_temp.WriteFile("src/broken.jpg", WithExif(Encode(Halves(40, 20), "JPEG"), ExifTiff(1, "x")).left(30)),
        m_temp.WriteFile("src/notes.txt", "no facts here"),
        m_temp.WriteFile("src/song.mid", CPlayerFixtures::ThreeSecondMidi()),
        // A picture by its content, whatever its name.
        m_temp.WriteFile("src/picture.dat", Encode(Halves(9, 3), "PNG")),
        m_temp.MakeFolder("src/folder"),
    };
  }

  std::vector<SEntryMedia> Run(const SMediaMakers& makers, bool bKeep = true) {
    CPageMedia media(m_temp.PathOf("web/index.htm"), m_settings, makers, 2);
    if (!bKeep) media.KeepNoFacts();
    EXPECT_TRUE(media.IsOn());
    const std::unique_ptr<IProgressWindow> window = m_progress.CreateProgressWindow();
    EXPECT_EQ(media.Make(CFileList(m_files), *window, 90), IEntryMedia::EEnd::Done);
    EXPECT_EQ(media.CompleteEntries(), m_files.size());
    QString reason;
    EXPECT_TRUE(media.Finish(&reason)) << reason.toStdString();
    media.Prune(m_progress);
    m_pruneWarning = media.PruneWarning();
    return media.Media();
  }
  std::vector<SEntryMedia> Run() { return Run(SMediaMakers{nullptr, nullptr, &m_reader}); }

  std::vector<QByteArray> Records() const {
    std::vector<QByteArray> records;
    for (const QByteArray& name : CTempFolder::SortedNames(m_temp.PathOf("web/index_files")))
      if (name.endsWith(QByteArray(".") + CFactsStep::kSuffix)) records.push_back(name);
    return records;
  }

  void ExpectFacts(const std::vector<SEntryMedia>& media) {
    ASSERT_EQ(media.size(), m_files.size());
    EXPECT_EQ(media[0].m_facts.m_nTakenYear, 2022);
    EXPECT_EQ(media[0].m_facts.m_nTakenDay, 4);
    EXPECT_EQ(media[0].m_facts.m_nWidth, 20);  // turned a quarter
    EXPECT_EQ(media[0].m_facts.m_nHeight, 40);
    for (size_t i : {1, 2, 5}) {
      EXPECT_FALSE(media[i].m_facts.HasTaken() || media[i].m_facts.HasDimensions() || media[i].m_facts.HasDuration())
          << i;
    }
    EXPECT_NEAR(media[3].m_facts.m_nDurationMs, 3000, 10);
    EXPECT_EQ(media[4].m_facts.m_nWidth, 9);
  }

  CTempFolder m_temp;
  CWorkerFactsReader m_reader;
  SPageSettings m_settings;
  QString m_pruneWarning;
  CScriptedProgressFactory m_progress;
  std::vector<QByteArray> m_files;
};

TEST_F(FactsPageTest, ASecondRunOpensNoSourceAndAnIllFormedRecordIsReadAgain) {
  ExpectFacts(Run());
  // One file, with a record for each file, the unreadable one and the one
  // with no facts included.
  const std::vector<QByteArray> records = Records();
  ASSERT_EQ(records.size(), 1u);
  const QByteArray path = m_temp.PathOf("web/index_files/" + records[0]);
  const QByteArray text = CTempFolder::ReadFile(path);
  EXPECT_EQ(text.count('\n'), 1 + 5);
  {
    const COpenWatch watch(m_temp.PathOf("src"));
    ExpectFacts(Run());
    EXPECT_EQ(watch.Opened(), std::vector<QByteArray>());
  }
  EXPECT_EQ(Records(), records);

  // The sound's record spoilt: the file no longer holds what its name
  // says, so none of its records is taken; every source is read again, and
  // the file comes back as it was.
  QByteArray spoilt = text;
  const qsizetype duration = spoilt.indexOf(" duration ");
  ASSERT_GT(duration, 0);
  spoilt.insert(duration + 10, '-');
  QFile file(QFile::decodeName(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(spoilt);
  file.close();
  const COpenWatch watch(m_temp.PathOf("src"));
  ExpectFacts(Run());
  std::vector<QByteArray> opened = watch.Opened();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<QByteArray>{"broken.jpg", "notes.txt", "photo.jpg", "picture.dat", "song.mid"}));
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(CTempFolder::ReadFile(path), text);
}

TEST_F(FactsPageTest, ARemovedSourcesRecordIsPrunedAndAChangedOneIsReadAnew) {
  Run();
  const std::vector<QByteArray> before = Records();
  ::unlink(m_files[0].constData());
  CTempFolder::SetWriteTime(m_files[3], 1000000000);
  const COpenWatch watch(m_temp.PathOf("src"));
  const std::vector<SEntryMedia> media = Run();
  EXPECT_EQ(watch.Opened(), std::vector<QByteArray>{"song.mid"});
  EXPECT_FALSE(media[0].m_facts.HasTaken());
  EXPECT_NEAR(media[3].m_facts.m_nDurationMs, 3000, 10);
  // The earlier file gone with the records of the removed source and of
  // the song as it was; the new one holds the four sources there are.
  const std::vector<QByteArray> after = Records();
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after, before);
  EXPECT_EQ(CTempFolder::ReadFile(m_temp.PathOf("web/index_files/" + after[0])).count('\n'), 1 + 4);
}

TEST_F(FactsPageTest, FactsGoWithAnotherStepsFormAndOnlyThoseAskedFor) {
  m_settings.m_bThumbnail = 1;
  m_settings.m_bDuration = 0;
  CSmallThumbnailMaker thumbnails;
  const std::vector<SEntryMedia> media = Run(SMediaMakers{&thumbnails, nullptr, &m_reader});
  EXPECT_EQ(media[0].m_form, EMediaForm::SizedPicture);
  EXPECT_EQ(media[0].m_nWidth, 7);
  EXPECT_EQ(media[0].m_facts.m_nTakenYear, 2022);
  EXPECT_EQ(media[0].m_facts.m_nWidth, 20);
  EXPECT_FALSE(media[3].m_facts.HasDuration());
  {
    // The records say what each file's content is, so no file is opened to
    // learn it; only the thumbnails' own step looks at its pictures again,
    // to know whether each needs a copy browsers can show.
    const COpenWatch watch(m_temp.PathOf("src"));
    const std::vector<SEntryMedia> again = Run(SMediaMakers{&thumbnails, nullptr, &m_reader});
    std::vector<QByteArray> opened = watch.Opened();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<QByteArray>{"broken.jpg", "photo.jpg", "picture.dat"}));
    EXPECT_EQ(again[4].m_form, EMediaForm::SizedPicture) << "a picture by its content, whatever its name";
    EXPECT_EQ(again[0].m_facts.m_nTakenYear, 2022);
  }

  // A record of a file whose kind had no fact asked for says so, and the
  // file is read once one is.
  m_settings.m_bThumbnail = 0;
  m_settings.m_bDuration = 1;
  const COpenWatch watch(m_temp.PathOf("src"));
  ExpectFacts(Run());
  EXPECT_EQ(watch.Opened(), std::vector<QByteArray>{"song.mid"});
}

// Anyone who may write the folder may plant facts files there. A run reads
// only the ones its page's list names, and no more of them than it may read:
// one past that is skipped with a warning and its sources are read. Neither
// kind is kept for having been looked at.
TEST_F(FactsPageTest, OnlyThePagesOwnFactsAreReadAndNoMoreThanARunMay) {
  ExpectFacts(Run());
  const std::vector<QByteArray> records = Records();
  ASSERT_EQ(records.size(), 1u);
  // Of the form and named after its text: a photo of 999 by 999 that no
  // list names, and a file too large to read that the page's list names.
  SSourceStamp stamp;
  ASSERT_TRUE(CCompanionFolder::ReadStamp(m_files[0], &stamp));
  SFactsRecord forged;
  forged.m_kind = EFileKind::Image;
  forged.m_read = SFactsRecord::ERead::Read;
  forged.m_facts.m_nWidth = forged.m_facts.m_nHeight = 999;
  const QByteArray text = FormatFacts({{CCompanionFolder::DerivedKey(CFactsStep::kVariant, m_files[0], stamp), forged}});
  const QByteArray planted = CFactsStep::NameOf(text);
  const QByteArray large = CFactsStep::NameOf("large");
  m_temp.WriteFile("web/index_files/" + planted, text);
  ASSERT_EQ(truncate(m_temp.WriteFile("web/index_files/" + large, text).constData(), qint64(64) << 20), 0);
  for (const QByteArray& name : CTempFolder::SortedNames(m_temp.PathOf("web/index_files")))
    if (name.startsWith(CCompanionFolder::kUsesPrefix)) {
      QFile list(QFile::decodeName(m_temp.PathOf("web/index_files/" + name)));
      ASSERT_TRUE(list.open(QIODevice::Append));
      list.write(large + '\n');
    }

  const COpenWatch watch(m_temp.PathOf("src"));
  ExpectFacts(Run());
  EXPECT_EQ(watch.Opened(), std::vector<QByteArray>());
  EXPECT_EQ(Records(), records);
  EXPECT_TRUE(m_pruneWarning.endsWith(large + ": skipped, as the folder holds more lists and facts than a run reads"))
      << m_pruneWarning.toStdString();
}

TEST_F(FactsPageTest, APageWithNoFolderBesideItReadsTheFactsAndKeepsNone) {
  ExpectFacts(Run(SMediaMakers{nullptr, nullptr, &m_reader}, false));
  EXPECT_FALSE(QFile::exists(QFile::decodeName(m_temp.PathOf("web/index_files"))));
}

}  // namespace
