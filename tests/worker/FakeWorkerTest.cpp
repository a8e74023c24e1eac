#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "facts/WorkerFactsReader.h"
#include "platform/FileDescriptor.h"
#include "thumbnail/WorkerThumbnailMaker.h"

namespace {

// A worker that takes longer than this is given up: long enough for one
// that answers on a busy machine, far below the late one's wait.
SWorkerLimits FakeLimits() {
  SWorkerLimits limits;
  limits.m_nWallMilliseconds = 3000;
  return limits;
}

// The answers a worker broken by a file can give: each costs that file its
// thumbnail or facts, and the next file goes to a worker of its own.
const char* const kBroken[] = {"short", "wrong", "late", "none"};

class FakeWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { m_source = m_temp.WriteFile("source", "whatever the worker reads"); }
  void TearDown() override {
    unsetenv("PEMTAR_FAKE_ANSWER");
    unsetenv("PEMTAR_FAKE_FACTS");
  }
  // Workers started from here on answer so.
  static void Answer(const char* answer) { setenv("PEMTAR_FAKE_ANSWER", answer, 1); }

  SThumbnail Thumbnail(CWorkerThumbnailMaker& maker) {
    const CFileDescriptor source(open(m_source.constData(), O_RDONLY | O_CLOEXEC));
    const CFileDescriptor destination(open(m_temp.PathOf("thumbnail").constData(),
                                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return maker.MakeThumbnail(source.Get(), 64, destination.Get());
  }

  EFactsRead Facts(CWorkerFactsReader& reader, SMediaFacts* facts, SFactsNote* note) {
    const CFileDescriptor source(open(m_source.constData(), O_RDONLY | O_CLOEXEC));
    return reader.ReadFacts(source.Get(), EFileKind::Image, facts, nullptr, nullptr, note);
  }

  CTempFolder m_temp;
  QByteArray m_source;
};

TEST_F(FakeWorkerTest, ThumbnailsOfEveryAnswer) {
  {
    CWorkerThumbnailMaker maker(PEMTAR_FAKE_WORKER, FakeLimits());
    Answer("good");
    const SThumbnail made = Thumbnail(maker);
    ASSERT_EQ(made.m_result, EThumbnail::Made);
    EXPECT_EQ(made.m_nWidth, 10);
    EXPECT_EQ(made.m_message, QByteArray());
  }
  for (const char* answer : kBroken) {
    SCOPED_TRACE(answer);
    CWorkerThumbnailMaker maker(PEMTAR_FAKE_WORKER, FakeLimits());
    Answer(answer);
    const SThumbnail made = Thumbnail(maker);
    EXPECT_EQ(made.m_result, EThumbnail::Undecodable);
    EXPECT_EQ(made.m_nWidth, 0);
    // The worker is not trusted again: the next file gets one of its own.
    Answer("good");
    EXPECT_EQ(Thumbnail(maker).m_result, EThumbnail::Made);
  }
}

TEST_F(FakeWorkerTest, FactsOfEveryAnswer) {
  setenv("PEMTAR_FAKE_FACTS", "1", 1);
  SMediaFacts facts;
  SFactsNote note;
  {
    CWorkerFactsReader reader(PEMTAR_FAKE_WORKER, FakeLimits());
    Answer("good");
    ASSERT_EQ(Facts(reader, &facts, &note), EFactsRead::Read);
    EXPECT_EQ(facts.m_nWidth, 640);
  }
  for (const char* answer : kBroken) {
    SCOPED_TRACE(answer);
    CWorkerFactsReader reader(PEMTAR_FAKE_WORKER, FakeLimits());
    Answer(answer);
    EXPECT_EQ(Facts(reader, &facts, &note), EFactsRead::Unreadable);
    EXPECT_FALSE(facts.HasDimensions());
    Answer("good");
    EXPECT_EQ(Facts(reader, &facts, &note), EFactsRead::Read);
  }
}

// What the worker's libraries print reaches the program as one line of
// text, whatever they print and however much, and a kept worker's next file
// starts afresh.
TEST_F(FakeWorkerTest, TheFirstLinePrintedComesBackWithTheAnswer) {
  const struct {
    const char* m_answer;
    const char* m_line;
  } rows[] = {{"good", ""}, {"print", "[1mlib[0m: warning of this file"}, {"flood", "flood 0"}};
  for (bool bFacts : {false, true}) {
    if (bFacts) setenv("PEMTAR_FAKE_FACTS", "1", 1);
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(bFacts ? "facts " : "thumbnails ") + row.m_answer);
      CWorkerThumbnailMaker maker(PEMTAR_FAKE_WORKER, FakeLimits());
      CWorkerFactsReader reader(PEMTAR_FAKE_WORKER, FakeLimits());
      Answer(row.m_answer);
      for (int file = 0; file < 2; ++file) {
        if (bFacts) {
          SMediaFacts facts;
          SFactsNote note;
          EXPECT_EQ(Facts(reader, &facts, &note), EFactsRead::Read);
          EXPECT_EQ(note.m_message, QByteArray(row.m_line));
        } else {
          const SThumbnail made = Thumbnail(maker);
          EXPECT_EQ(made.m_result, EThumbnail::Made);
          EXPECT_EQ(made.m_message, QByteArray(row.m_line));
        }
      }
    }
  }
}

// With no worker to be had, the reason is the system's, not the file's.
TEST_F(FakeWorkerTest, AProcessOutOfDescriptorsSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers test whether memory can be read through a pipe of their
  // own; with every descriptor taken they report sound objects as broken.
  GTEST_SKIP() << "skipped under the sanitizers, which need descriptors of their own";
#endif
  CWorkerThumbnailMaker maker(PEMTAR_FAKE_WORKER, FakeLimits());
  std::vector<int> held;
  const CFileDescriptor source(open(m_source.constData(), O_RDONLY | O_CLOEXEC));
  const CFileDescriptor destination(
      open(m_temp.PathOf("thumbnail").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  const SThumbnail made = maker.MakeThumbnail(source.Get(), 64, destination.Get());
  for (int fd : held) close(fd);
  EXPECT_EQ(made.m_result, EThumbnail::NotRun);
  EXPECT_EQ(made.m_sReason, QString::fromLocal8Bit(strerror(EMFILE)));
}

}  // namespace
