/*
 * Checks what a worker process reports about pictures, videos and sounds: the day taken, the shown
 * size, the length and the song tags. Sample bytes are built in memory or made by ffmpeg, written
 * into a temporary folder and opened read only, and the reader gets the open descriptor together
 * with the kind of file to expect. A table of good and crafted files goes through one reader, so a
 * worker upset by one row would show in the next. The later tests stop, kill or leave out the
 * worker and check what the caller is told. Samples that ffmpeg can't make here are skipped, not
 * failed.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "FactsFixtures.h"
#include "PlayerFixtures.h"
#include "ChildProcesses.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "facts/WorkerFactsReader.h"
#include "platform/FileDescriptor.h"

using namespace FactsFixtures;

namespace {

// The tests count these children to see how many workers are running, and take the process id to
// signal from here.
std::vector<pid_t> Workers() { return ChildrenNamed("pemtar-facts"); }

// A process with no stat entry counts as ended too, so a wait on this also finishes when the
// process has already been reaped.
bool IsZombie(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  // The state letter follows the command name, which stands in parentheses and may itself hold
  // spaces or a parenthesis, so the search is for the last one. In "123 (pemtar-facts) Z 1" the
  // letter is two characters after it.
  return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

QByteArray Jpeg(int width, int height) { return Encode(Halves(width, height), "JPEG"); }

// The date entry of ExifTiff(1, date), whose IFD0 holds two entries, with
// its count or its offset replaced.
QByteArray WithDateWord(int field, quint32 value) {
  QByteArray tiff = ExifTiff(1, "2020:01:02 03:04:05");
  // The sum is 40, where the date entry starts: 8 bytes of TIFF header, a 2-byte entry count, two
  // 12-byte entries, the 4-byte link to a next IFD and the EXIF IFD's own 2-byte count. Within an
  // entry the count is at 4 and the offset at 8, so those are the values to pass as field; they
  // reach bytes 44 and 48.
  const int at = 8 + 2 + 2 * 12 + 4 + 2 + field;
  // Most significant byte first: 0x7fffffff is stored as 7f ff ff ff. Only four bytes are
  // overwritten, so the rest of the structure stays well formed.
  for (int i = 0; i < 4; ++i) tiff[at + i] = char(value >> (24 - 8 * i));
  return WithExif(Jpeg(40, 30), tiff);
}

// An MP4 whose first track's header turns it a quarter, as phones write:
// its display matrix, after 40 bytes of the version 0 header.
QByteArray TurnedQuarter(QByteArray mp4) {
  // The search finds the four letters of the box type, not the size before them, which is why 4 is
  // added below. Input without such a box, the empty bytes of a clip that couldn't be made
  // included, gives empty bytes, and the row is skipped.
  const qsizetype header = mp4.indexOf("tkhd");
  if (header < 0) return QByteArray();
  // A quarter turn as the MP4 format writes it: 0x10000 is 1.0 and 0xffff0000 is -1.0 in 16.16
  // fixed point, while the last word, 0x40000000, is 1.0 in 2.30. A 320 by 240 clip is then shown
  // as 240 by 320.
  const quint32 matrix[9] = {0, 0x10000, 0, 0xffff0000, 0, 0, 0, 0, 0x40000000};
  // Written in place, word i at 44 + 4 * i from the type's letters, so no box changes its length
  // and the offsets elsewhere in the file stay right.
  for (int i = 0; i < 9; ++i)
    for (int b = 0; b < 4; ++b) mp4[header + 4 + 40 + 4 * i + b] = char(matrix[i] >> (24 - 8 * b));
  return mp4;
}

// One sample file with the facts expected from it.
struct SRow {
  const char* m_name;
  std::function<QByteArray(CTempFolder&)> m_make;  // empty bytes: the row is skipped
  EFileKind m_kind;
  const char* m_taken;  // "YYYY-MM-DD", or "" for unknown
  // The size as shown, after any turn that counts; 0 by 0 when none must be reported.
  int m_nWidth;
  int m_nHeight;
  qint64 m_nDurationMs;  // -1 for unknown
};

// Made by ffmpeg in the folder, then read back whole.
std::function<QByteArray(CTempFolder&)> Clip(const char* name, const QStringList& arguments) {
  // ffmpeg runs when the row is made, not when the table is built. The name is captured as a
  // pointer, so it has to outlive the returned function, as a literal does. The "made-" prefix
  // keeps ffmpeg's output apart from the copy the test writes under the row's own name.
  return [=](CTempFolder& temp) {
    const QByteArray path = temp.PathOf(QByteArray("made-") + name);
    // Empty bytes stand both for missing tools and for a clip that failed to be made; the loops
    // over the samples take them as a skip.
    if (!CPlayerFixtures::Missing().isEmpty() || !CPlayerFixtures::MakeClip(path, arguments)) return QByteArray();
    return CTempFolder::ReadFile(path);
  };
}

// The source lasts two seconds, hence the 2000 ms that the tone rows expect.
QStringList Tone(const QString& codec) {
  return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-c:a"), codec};
}

// An unknown day gives an empty string, which compares equal to the "" of a row. The padding
// matters for the comparison: year 2021, month 7 and day 4 give "2021-07-04".
QString Day(const SMediaFacts& facts) {
  if (!facts.HasTaken()) return QString();
  return QStringLiteral("%1-%2-%3")
      .arg(facts.m_nTakenYear, 4, 10, QLatin1Char('0'))
      .arg(facts.m_nTakenMonth, 2, 10, QLatin1Char('0'))
      .arg(facts.m_nTakenDay, 2, 10, QLatin1Char('0'));
}

class FactsReaderTest : public ::testing::Test {
 protected:
  // Writes the bytes to a file of that name and has the reader read it through a descriptor, so
  // the reader is never given the name.
  EFactsRead ReadBytes(CWorkerFactsReader& reader, const char* name, const QByteArray& bytes, EFileKind kind,
                       SMediaFacts* facts) {
    const CFileDescriptor file(open(m_temp.WriteFile(name, bytes).constData(), O_RDONLY | O_CLOEXEC));
    return reader.ReadFacts(file.Get(), kind, facts);
  }

  CTempFolder m_temp;
};

TEST_F(FactsReaderTest, EachFileGivesWhatItsHeadersSayAndCraftedOnesGiveNothing) {
  const QStringList mp4 = CPlayerFixtures::Clip(QStringLiteral("libx264"), QStringLiteral("aac"));
  const std::vector<SRow> rows = {
      {"exif-turned.jpg", [](CTempFolder&) { return WithExif(Jpeg(40, 20), ExifTiff(6, "2021:07:04 10:11:12")); },
       EFileKind::Image, "2021-07-04", 20, 40, -1},
      {"xmp-only.jpg",
       [](CTempFolder&) { return WithXmp(Jpeg(30, 10), XmpPacket("photoshop:DateCreated", "2019-02-28")); },
       EFileKind::Image, "2019-02-28", 30, 10, -1},
      {"xmp-create.jpg",
       [](CTempFolder&) { return WithXmp(Jpeg(30, 10), XmpPacket("xmp:CreateDate", "2016-05-06T07:08:09")); },
       EFileKind::Image, "2016-05-06", 30, 10, -1},
      {"plain.png", [](CTempFolder&) { return Encode(Halves(33, 17), "PNG"); }, EFileKind::Image, "", 33, 17, -1},
      // The size as browsers show it: a PNG turned by an eXIf chunk before
      // its data, not by one after; a WebP never.
      {"turned.png", [](CTempFolder&) { return WithPngOrientation(Encode(Halves(40, 20), "PNG"), 6, true); },
       EFileKind::Image, "", 20, 40, -1},
      {"late-exif.png", [](CTempFolder&) { return WithPngOrientation(Encode(Halves(40, 20), "PNG"), 6, false); },
       EFileKind::Image, "", 40, 20, -1},
      {"turned.webp",
       [](CTempFolder&) { return WithWebpOrientation(Encode(Halves(40, 20), "WEBP"), 40, 20, 6); },
       EFileKind::Image, "", 40, 20, -1},
      {"photo.heic", [](CTempFolder&) { return Heif(Halves(64, 32), false); }, EFileKind::Image, "", 64, 32, -1},
      // A phone's photo: the day in the EXIF item; its orientation is the
      // container's to say, so the size stays.
      {"phone.heic", [](CTempFolder&) { return Heif(Halves(64, 32), false, ExifTiff(6, "2024:07:14 12:00:00")); },
       EFileKind::Image, "2024-07-14", 64, 32, -1},
      {"truncated.jpg",
       [](CTempFolder&) { return WithExif(Jpeg(40, 20), ExifTiff(1, "2021:07:04 10:11:12")).left(40); },
       EFileKind::Image, "", 0, 0, -1},
      {"huge-count.jpg", [](CTempFolder&) { return WithDateWord(4, 0x7fffffff); }, EFileKind::Image, "", 40, 30, -1},
      {"offset-past-end.jpg", [](CTempFolder&) { return WithDateWord(8, 0x7ffffff0); }, EFileKind::Image, "", 40, 30,
       -1},
      {"zero-date.jpg", [](CTempFolder&) { return WithExif(Jpeg(40, 30), ExifTiff(1, "0000:00:00 00:00:00")); },
       EFileKind::Image, "", 40, 30, -1},
      {"month-13.jpg", [](CTempFolder&) { return WithExif(Jpeg(40, 30), ExifTiff(1, "2024:13:45 10:00:00")); },
       EFileKind::Image, "", 40, 30, -1},
      {"not-leap.jpg", [](CTempFolder&) { return WithExif(Jpeg(40, 30), ExifTiff(1, "2023:02:29 10:00:00")); },
       EFileKind::Image, "", 40, 30, -1},
      {"clip.webm", Clip("clip.webm", CPlayerFixtures::Clip(QStringLiteral("libvpx"), QStringLiteral("libvorbis"))),
       EFileKind::Video, "", 320, 240, 2000},
      {"turned.mp4", [=](CTempFolder& temp) { return TurnedQuarter(Clip("plain.mp4", mp4)(temp)); },
       EFileKind::Video, "", 240, 320, 2000},
      {"truncated.mp4",
       [=](CTempFolder& temp) { return Clip("whole.mp4", mp4)(temp).left(300); }, EFileKind::Video, "", 0, 0, -1},
      {"clip.mkv", Clip("clip.mkv", CPlayerFixtures::Clip(QStringLiteral("mpeg4"), QStringLiteral("mp2"))),
       EFileKind::Video, "", 320, 240, 2000},
      // Shown at 4:3 from a 160-pixel-wide frame: the display size counts.
      {"stretched.mkv",
       Clip("stretched.mkv", CPlayerFixtures::Clip(QStringLiteral("mpeg4"), QString(), QStringLiteral("160x240"))
                                 << QStringLiteral("-aspect") << QStringLiteral("4:3")),
       EFileKind::Video, "", 320, 240, 2000},
      {"clip.avi", Clip("clip.avi", CPlayerFixtures::Clip(QStringLiteral("mpeg4"), QStringLiteral("mp2"))),
       EFileKind::Video, "", 320, 240, 2000},
      {"tone.ogg", Clip("tone.ogg", Tone(QStringLiteral("libvorbis"))), EFileKind::Sound, "", 0, 0, 2000},
      {"tone.opus", Clip("tone.opus", Tone(QStringLiteral("libopus"))), EFileKind::Sound, "", 0, 0, 2000},
      // Chains one after another, each counting from its own start, here
      // with the same serial number: the length is their sum.
      {"chained.ogg",
       [](CTempFolder& temp) {
         // The same bytes three times over, so the serial number repeats and the positions start
         // again twice. Taking the last position alone would give 2000 ms instead of 6000.
         const QByteArray one = Clip("one.ogg", Tone(QStringLiteral("libvorbis")))(temp);
         return one + one + one;
       },
       EFileKind::Sound, "", 0, 0, 6000},
      {"chained.opus",
       [](CTempFolder& temp) {
         // Two codecs in one file, Opus and then FLAC in Ogg, so each chain's length has to be
         // worked out by its own codec's rules before the two are added.
         return Clip("a.opus", Tone(QStringLiteral("libopus")))(temp) + Clip("b.ogg", Tone(QStringLiteral("flac")))(temp);
       },
       EFileKind::Sound, "", 0, 0, 4000},
      {"tone.wav", Clip("tone.wav", Tone(QStringLiteral("pcm_s16le"))), EFileKind::Sound, "", 0, 0, 2000},
      {"tone.aiff", Clip("tone.aiff", Tone(QStringLiteral("pcm_s16be"))), EFileKind::Sound, "", 0, 0, 2000},
      {"tone.m4a", Clip("tone.m4a", Tone(QStringLiteral("aac"))), EFileKind::Sound, "", 0, 0, 2000},
      {"tone.wma", Clip("tone.wma", Tone(QStringLiteral("wmav2"))), EFileKind::Sound, "", 0, 0, 2000},
      {"tone.flac", Clip("tone.flac", Tone(QStringLiteral("flac"))), EFileKind::Sound, "", 0, 0, 2000},
      {"tone.mp3", Clip("tone.mp3", Tone(QStringLiteral("libmp3lame"))), EFileKind::Sound, "", 0, 0, 2000},
      {"three.mid", [](CTempFolder&) { return CPlayerFixtures::ThreeSecondMidi(); }, EFileKind::Sound, "", 0, 0, 3000},
      {"not-midi.mid", [](CTempFolder&) { return QByteArray("MThd\0\0\0\x06\0\x01\0\x09", 12); }, EFileKind::Sound, "",
       0, 0, -1},
  };
  // One worker for the whole table, so each row also shows the worker
  // standing after the row before.
  CWorkerFactsReader reader(PEMTAR_FACTS);
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const QByteArray bytes = row.m_make(m_temp);
    if (bytes.isEmpty()) {
      std::printf("skipped %s: %s\n", row.m_name, qPrintable(CPlayerFixtures::Missing()));
      continue;
    }
    // Fresh for each row, so nothing can be left over from the row before.
    SMediaFacts facts;
    const EFactsRead read = ReadBytes(reader, row.m_name, bytes, row.m_kind, &facts);
    EXPECT_NE(read, EFactsRead::Stopped);
    EXPECT_EQ(Day(facts), QString::fromLatin1(row.m_taken));
    EXPECT_EQ(facts.m_nWidth, row.m_nWidth);
    EXPECT_EQ(facts.m_nHeight, row.m_nHeight);
    if (row.m_nDurationMs < 0) {
      EXPECT_FALSE(facts.HasDuration()) << facts.m_nDurationMs;
    } else {
      // The margin leaves room for codecs that round a length to whole frames or pad it.
      EXPECT_NEAR(facts.m_nDurationMs, row.m_nDurationMs, 100);
    }
    // A row that expects some fact must also be reported as read. For one that expects none, such
    // as the truncated JPEG, either Read or Unreadable will do.
    if (row.m_nWidth > 0 || row.m_nDurationMs >= 0 || row.m_taken[0]) {
      EXPECT_EQ(read, EFactsRead::Read);
    }
  }
  // Exactly one is left, so the broken rows neither ended the worker for good nor left others
  // behind.
  EXPECT_EQ(Workers().size(), 1u);
}

// Title, artist and album as each kind of tag holds them, in UTF-8, with
// what a page must not hold taken out.
TEST_F(FactsReaderTest, SongsAndVideosGiveTheirTags) {
  // Each value tries one rule: a line break in the title that must come back as a space, a letter
  // outside ASCII in the artist, and an album of 300 characters, 900 bytes in UTF-8, that must be
  // cut.
  const QStringList tagged = {QStringLiteral("-metadata"), QStringLiteral("title=さくら\nさくら"),
                              QStringLiteral("-metadata"), QStringLiteral("artist=Ensemble Ü"),
                              QStringLiteral("-metadata"), QStringLiteral("album=") + QString(300, QChar(0x6b4c))};
  const QStringList mp4 = CPlayerFixtures::Clip(QStringLiteral("mpeg4"), QStringLiteral("aac")) + tagged;
  struct SCase {
    const char* m_name;
    QStringList m_arguments;
    EFileKind m_kind;
  };
  const std::vector<SCase> cases = {
      {"id3.mp3", Tone(QStringLiteral("libmp3lame")) + tagged, EFileKind::Sound},
      {"comments.ogg", Tone(QStringLiteral("libvorbis")) + tagged, EFileKind::Sound},
      {"comments.flac", Tone(QStringLiteral("flac")) + tagged, EFileKind::Sound},
      {"atoms.m4a", Tone(QStringLiteral("aac")) + tagged, EFileKind::Sound},
      {"atoms.mp4", mp4, EFileKind::Video},
  };
  CWorkerFactsReader reader(PEMTAR_FACTS);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    const QByteArray bytes = Clip(c.m_name, c.m_arguments)(m_temp);
    if (bytes.isEmpty()) {
      std::printf("skipped %s: %s\n", c.m_name, qPrintable(CPlayerFixtures::Missing()));
      continue;
    }
    const CFileDescriptor file(open(m_temp.WriteFile(c.m_name, bytes).constData(), O_RDONLY | O_CLOEXEC));
    SMediaFacts facts;
    SMediaTags tags;
    // Asserted, since the tags checked next mean nothing if the read failed.
    ASSERT_EQ(reader.ReadFacts(file.Get(), c.m_kind, &facts, nullptr, &tags), EFactsRead::Read);
    EXPECT_EQ(tags.m_title, QByteArray("さくら さくら"));
    EXPECT_EQ(tags.m_artist, QByteArray("Ensemble Ü"));
    // Cut to whole characters within the bound: 85 of three bytes.
    EXPECT_EQ(tags.m_album, QString(85, QChar(0x6b4c)).toUtf8());
    EXPECT_TRUE(facts.HasDuration());
  }
  // A picture has none, and a sound without tags none either.
  const CFileDescriptor plain(open(m_temp.WriteFile("plain.mid", CPlayerFixtures::ThreeSecondMidi()).constData(),
                                   O_RDONLY | O_CLOEXEC));
  SMediaFacts facts;
  SMediaTags tags;
  // Filled beforehand to show that the reader empties the tags itself when the file has none.
  tags.m_title = "left over";
  EXPECT_EQ(reader.ReadFacts(plain.Get(), EFileKind::Sound, &facts, nullptr, &tags), EFactsRead::Read);
  EXPECT_TRUE(tags.IsEmpty());
}

TEST_F(FactsReaderTest, AWorkerStuckOrKilledCostsOnlyItsFile) {
  SWorkerLimits limits = CWorkerFactsReader::DefaultLimits();
  // Short enough to keep the test quick, as the stopped worker below uses up the whole of it.
  limits.m_nWallMilliseconds = 1500;
  CWorkerFactsReader reader(PEMTAR_FACTS, limits);
  const QByteArray photo = WithExif(Jpeg(40, 20), ExifTiff(0, "2021:07:04 10:11:12"));
  SMediaFacts facts;
  ASSERT_EQ(ReadBytes(reader, "first.jpg", photo, EFileKind::Image, &facts), EFactsRead::Read);
  std::vector<pid_t> workers = Workers();
  // The signals below go to the first entry, so there has to be exactly one worker.
  ASSERT_EQ(workers.size(), 1u);

  // A worker that stops answering is given up at the wall clock's limit.
  kill(workers[0], SIGSTOP);
  EXPECT_EQ(ReadBytes(reader, "stuck.jpg", photo, EFileKind::Image, &facts), EFactsRead::Unreadable);
  // The first read left a day in the same variable, so this also shows that a failed read clears
  // it.
  EXPECT_FALSE(facts.HasTaken());
  // The same photo reads well now. The stopped process can't answer, so another one must have
  // taken its place.
  EXPECT_EQ(ReadBytes(reader, "after-stuck.jpg", photo, EFileKind::Image, &facts), EFactsRead::Read);
  EXPECT_TRUE(facts.HasTaken());

  // An idle worker killed since hands its file to a new one.
  workers = Workers();
  ASSERT_EQ(workers.size(), 1u);
  kill(workers[0], SIGKILL);
  // A kill takes effect some time after the call returns. Waiting up to 500 times 10 ms, five
  // seconds, makes sure the worker is dead before the next file is handed over.
  for (int i = 0; i < 500 && !IsZombie(workers[0]); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Unlike the stuck worker, one that died while idle doesn't even cost the next file: the read
  // succeeds at the first call.
  EXPECT_EQ(ReadBytes(reader, "after-kill.jpg", photo, EFileKind::Image, &facts), EFactsRead::Read);
  EXPECT_TRUE(facts.HasTaken());
}

TEST_F(FactsReaderTest, AMissingWorkerSaysWhy) {
  // That subfolder is never created, so there is no program to start.
  CWorkerFactsReader reader(m_temp.PathOf("nowhere/pemtar-facts"));
  QString reason;
  EXPECT_FALSE(reader.CanRun(&reason));
  EXPECT_TRUE(reason.contains(QStringLiteral("nowhere/pemtar-facts"))) << reason.toStdString();
  SMediaFacts facts;
  // Reading without asking CanRun first is allowed: the file counts as unreadable.
  EXPECT_EQ(ReadBytes(reader, "a.jpg", Jpeg(4, 4), EFileKind::Image, &facts), EFactsRead::Unreadable);
}

}  // namespace
