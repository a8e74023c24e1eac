/*
 * Runs the maker on files built in a temporary folder and checks what it answers against what it
 * leaves in the page's companion folder. The fixture opens each source, hands the descriptor,
 * path, kind and key to the maker, and gets back a result, a reason, a file to play and, for a
 * video, a poster. Most tests are tables of rows walked by one loop. Where a failure has to be
 * forced, the real tools give way to shell scripts, tight limits or a folder that refuses writes.
 * The companion folder has to be prepared before the maker is called, which the fixture does
 * before each test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "FailingNewFileFolder.h"
#include "PlayerFixtures.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/SourceFile.h"
#include "platform/SystemReason.h"
#include "player/MediaPlayableMaker.h"

// These tests run the real ffmpeg, ffprobe and fluidsynth on files made in
// a temporary folder.
namespace {

// The box every player and poster here is fitted into, in pixels a side. The sizes the rows expect
// follow from it, so changing it means changing those as well.
constexpr int kBox = 160;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would run on. For the same reason it can
// stand only in a function returning void.
#define SKIP_WITHOUT_TOOLS()                                                   \
  do {                                                                         \
    const QString missing = CPlayerFixtures::Missing();                        \
    if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString(); \
  } while (0)

// Gives a QStringList so that rows can join shared and own arguments with +. Each argument is a
// separate item and passes no shell, so spaces and semicolons in a filter need no quoting.
QStringList Args(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* item : items) list << QString::fromLatin1(item);
  return list;
}

// Names the maker left in a folder while working: none may remain.
std::vector<QByteArray> PartFiles(const QByteArray& folder) {
  std::vector<QByteArray> parts;
  for (const QByteArray& name : CTempFolder::SortedNames(folder)) {
    if (name.contains(".part-")) parts.push_back(name);
  }
  return parts;
}

// The seed is fixed and the C++ standard fixes the generator's sequence, so the noise is the same
// in every run. Fresh noise could now and then look like some format, and such a failure could not
// be repeated.
QByteArray Noise(int bytes) {
  std::mt19937 random(11);
  QByteArray noise(bytes, '\0');
  for (char& byte : noise) byte = char(random());
  return noise;
}

// One source to make and the outcome expected of it. The suffix and codec describe a copy, so rows
// that play as they are leave both empty.
struct SKindRow {
  const char* m_name;
  QByteArray m_file;
  EPlayableKind m_kind;
  QStringList m_make;  // ffmpeg's arguments; empty for a MIDI file
  int m_result;
  const char* m_suffix;  // of the copy
  const char* m_codec;   // of the copy's first stream of its kind
  // Compared within half a second, since encoders pad and cut to whole frames.
  double m_seconds;
  // Zero for sounds, and also for the WebM that holds sound alone though it is asked for as a
  // video; zero is what makes the test expect no poster.
  int m_width, m_height;  // of the player, for a video
};

// Each test gets a temporary folder of its own with a page's companion folder in it, so names and
// keys may repeat between tests.
class PlayableMakerTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so the tests may take a prepared
  // folder for granted.
  void SetUp() override { ASSERT_TRUE(m_companion.Prepare(nullptr)); }
  // Runs before the members are destroyed, so the folder's path still holds.
  void TearDown() override { CPlayerFixtures::RemoveFiles(m_folder.Path()); }

  // As the player step hands a source over: opened as a source, its files
  // going into the page's folder under `key`.
  SPlayable Make(const CMediaPlayableMaker& maker, const QByteArray& source, EPlayableKind kind, const QByteArray& key,
                 const std::atomic<bool>* cancel = nullptr) {
    // Most tests publish straight into the real companion folder; the overload below lets a test
    // put a folder of its own in between, to watch or refuse the writes.
    return Make(maker, source, kind, key, m_companion, cancel);
  }
  SPlayable Make(const CMediaPlayableMaker& maker, const QByteArray& source, EPlayableKind kind, const QByteArray& key,
                 INewFileFolder& folder, const std::atomic<bool>* cancel = nullptr) {
    // The descriptor stays open until the maker has returned. Whether the opening worked is not
    // checked here: the maker is called all the same and has to give the reason itself, as the row
    // with a folder for a source expects.
    const CFileDescriptor file(OpenSourceFile(source, nullptr));
    return maker.MakePlayable(file.Get(), source, kind, folder, key, kBox, cancel);
  }
  // What the maker left in the page's folder, its marker aside.
  std::vector<QByteArray> Made() const {
    // With the marker dropped, an empty list means that the maker left nothing, finished or
    // partial. A folder without the marker gives its names unchanged.
    std::vector<QByteArray> names = CTempFolder::SortedNames(m_companion.Path());
    names.erase(std::remove(names.begin(), names.end(), QByteArray(CCompanionFolder::kMarkerName)), names.end());
    return names;
  }

  // Declared before the companion folder, whose initializer asks it for a path; members are built
  // in the order of their declaration, so the two may not change places.
  CTempFolder m_folder;
  CCompanionFolder m_companion{m_folder.PathOf("index.htm")};
};

// Works in three passes: make all the sources, convert them at once with a thread for each row,
// then check every result on the main thread.
TEST_F(PlayableMakerTest, EveryKindPlaysOrGetsACopy) {
  SKIP_WITHOUT_TOOLS();
  // Two seconds of a tone, the start of most sound rows. A row that adds no codec or format leaves
  // ffmpeg to choose by the file's suffix.
  const QStringList sine = Args({"-f", "lavfi", "-i", "sine=frequency=440:duration=2"});
  // Sizes follow the shape shown, not the stored pixels: 352x288 marked 16:9 fits the box as
  // 160x90, since 160 * 9 / 16 is 90, where the bare pixels would give a height of about 131. A
  // clip of 120x90 is inside the box already and is not enlarged. The container counts as well as
  // the codecs: VP9 with Opus plays as it is in MP4 but gets a copy from Matroska.
  const SKindRow rows[] = {
      {"mp3", "song.mp3", ePlayableSound, sine + Args({"-c:a", "libmp3lame"}), SPlayable::eAsIs, "", "", 2, 0, 0},
      {"wav", "song.wav", ePlayableSound, sine, SPlayable::eAsIs, "", "", 2, 0, 0},
      {"wave", "song.wave", ePlayableSound, sine + Args({"-f", "wav"}), SPlayable::eCopy, ".wav", "pcm_s16le", 2, 0, 0},
      {"mp3 content under mid", "song3.mid", ePlayableSound, sine + Args({"-c:a", "libmp3lame", "-f", "mp3"}),
       SPlayable::eCopy, ".mp3", "mp3", 2, 0, 0},
      {"mid", "song.mid", ePlayableSound, {}, SPlayable::eCopy, ".ogg", "opus", 3, 0, 0},
      {"midi", "song.midi", ePlayableSound, {}, SPlayable::eCopy, ".ogg", "opus", 3, 0, 0},
      {"mpg, wide pixels", "clip.mpg", ePlayableVideo,
       CPlayerFixtures::Clip("mpeg2video", "mp2", "352x288") + Args({"-aspect", "16:9", "-f", "mpeg"}),
       SPlayable::eCopy, ".webm", "vp8", 2, 160, 90},
      {"mpeg", "clip.mpeg", ePlayableVideo, CPlayerFixtures::Clip("mpeg1video", "mp2") + Args({"-f", "mpeg"}),
       SPlayable::eCopy, ".webm", "vp8", 2, 160, 120},
      {"avi, a name with a colon and a byte not UTF-8", "a:b\xff.avi", ePlayableVideo,
       CPlayerFixtures::Clip("mpeg4", "libmp3lame"), SPlayable::eCopy, ".webm", "vp8", 2, 160, 120},
      {"mov", "clip.mov", ePlayableVideo, CPlayerFixtures::Clip("libx264", "aac"), SPlayable::eCopy, ".webm", "vp8", 2,
       160, 120},
      {"move, inside the box, no sound", "clip.move", ePlayableVideo,
       CPlayerFixtures::Clip("mjpeg", "", "120x90") + Args({"-f", "mov"}), SPlayable::eCopy, ".webm", "vp8", 2, 120,
       90},
      {"webm", "clip.webm", ePlayableVideo, CPlayerFixtures::Clip("libvpx", "libopus"), SPlayable::eAsIs, "", "", 2,
       160, 120},
      // Kinds the page's table does not name, which a page job takes by
      // their content.
      {"ogg of Opus", "tone.ogg", ePlayableSound, sine + Args({"-c:a", "libopus"}), SPlayable::eAsIs, "", "", 2, 0, 0},
      {"oga of Vorbis", "tone.oga", ePlayableSound, sine + Args({"-c:a", "libvorbis", "-f", "ogg"}), SPlayable::eAsIs,
       "", "", 2, 0, 0},
      {"opus", "tone.opus", ePlayableSound, sine + Args({"-c:a", "libopus", "-f", "ogg"}), SPlayable::eAsIs, "", "", 2,
       0, 0},
      {"flac", "song.flac", ePlayableSound, sine, SPlayable::eAsIs, "", "", 2, 0, 0},
      {"m4a of AAC", "voice.m4a", ePlayableSound, sine + Args({"-c:a", "aac", "-f", "mp4"}), SPlayable::eCopy, ".ogg",
       "opus", 2, 0, 0},
      {"m4a of Opus", "voice2.m4a", ePlayableSound, sine + Args({"-c:a", "libopus", "-f", "mp4"}), SPlayable::eAsIs,
       "", "", 2, 0, 0},
      {"wma", "voice.wma", ePlayableSound, sine + Args({"-c:a", "wmav2"}), SPlayable::eCopy, ".ogg", "opus", 2, 0, 0},
      {"webm of sound alone, asked for as a video", "tone.webm", ePlayableVideo,
       sine + Args({"-c:a", "libopus", "-f", "webm"}), SPlayable::eAsIs, "", "", 2, 0, 0},
      {"mp4 of H.264 and AAC", "movie.mp4", ePlayableVideo, CPlayerFixtures::Clip("libx264", "aac"), SPlayable::eCopy,
       ".webm", "vp8", 2, 160, 120},
      {"mp4 of VP9 and Opus", "movie2.mp4", ePlayableVideo, CPlayerFixtures::Clip("libvpx-vp9", "libopus"),
       SPlayable::eAsIs, "", "", 2, 160, 120},
      {"mkv of VP9 and Opus", "clip.mkv", ePlayableVideo, CPlayerFixtures::Clip("libvpx-vp9", "libopus"),
       SPlayable::eCopy, ".webm", "vp8", 2, 160, 120},
      {"ts", "clip.ts", ePlayableVideo, CPlayerFixtures::Clip("mpeg2video", "mp2"), SPlayable::eCopy, ".webm", "vp8", 2,
       160, 120},
  };
  const QByteArray out = m_companion.Path();
  std::vector<QByteArray> sources, keys;
  for (const SKindRow& row : rows) {
    const QByteArray source = m_folder.PathOf(row.m_file);
    if (row.m_make.isEmpty()) {
      m_folder.WriteFile(row.m_file, CPlayerFixtures::ThreeSecondMidi());
    } else {
      // A failure here returns from the test, which is harmless only because no thread has been
      // started yet.
      ASSERT_TRUE(CPlayerFixtures::MakeClip(source, row.m_make)) << row.m_name;
    }
    sources.push_back(source);
    // The keys run c0, c1 and so on, one for each row, because all the copies land in one folder.
    // The closing byte 0xFE cannot occur in UTF-8, so a maker that passed its file names through
    // text on the way would not give back the same name.
    keys.push_back("c" + QByteArray::number(int(keys.size())) + "\xfe");
  }

  // All at once, as the page job runs them.
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  // Sized before the threads start, so each writes an element of its own and no lock is needed; a
  // vector growing meanwhile would move the elements under them.
  std::vector<SPlayable> made(std::size(rows));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The index is captured by value because the loop goes on changing it while the thread runs.
    // All threads share the one const maker.
    threads.emplace_back([&, i] { made[i] = Make(maker, sources[i], rows[i].m_kind, keys[i]); });
  }
  // Every thread is joined before the first assertion: an ASSERT that returned with a thread still
  // joinable would end the whole process through std::terminate.
  for (std::thread& thread : threads) thread.join();

  for (size_t i = 0; i < std::size(rows); ++i) {
    const SKindRow& row = rows[i];
    const SPlayable& playable = made[i];
    SCOPED_TRACE(row.m_name);
    ASSERT_EQ(playable.m_nResult, row.m_result) << playable.m_sReason.toStdString();
    // A source that plays as it is comes back as its own full path, while a copy comes back as a
    // bare name in the companion folder, here c2\xfe.wav for the third row. The probe below needs
    // the folder put before the second form only.
    EXPECT_EQ(playable.m_sPlay, row.m_result == SPlayable::eAsIs ? sources[i] : keys[i] + row.m_suffix);
    const SMediaInfo info =
        CPlayerFixtures::Probe(row.m_result == SPlayable::eAsIs ? playable.m_sPlay : out + '/' + playable.m_sPlay);
    EXPECT_NEAR(info.m_dDuration, row.m_seconds, 0.5);
    if (*row.m_codec) {
      EXPECT_EQ(row.m_kind == ePlayableVideo ? info.m_sVideoCodec : info.m_sAudioCodec, QString(row.m_codec));
    }
    // A video's player has its poster; one holding sound alone is a sound's.
    if (row.m_kind == ePlayableVideo && row.m_width > 0) {
      EXPECT_EQ(playable.m_nWidth, row.m_width);
      EXPECT_EQ(playable.m_nHeight, row.m_height);
      // The size is part of the poster's name, so the name is checked with the numbers the row
      // expects and not with those the maker reported.
      EXPECT_EQ(playable.m_sPoster, CCompanionFolder::DerivedName(keys[i], "poster.jpg", row.m_width, row.m_height));
      int width = 0, height = 0;
      // The size is read from the picture itself, so a maker that reports one size and writes
      // another is caught.
      ASSERT_TRUE(CPlayerFixtures::ImageSize(out + '/' + playable.m_sPoster, &width, &height));
      EXPECT_EQ(width, row.m_width);
      EXPECT_EQ(height, row.m_height);
      // The clip named here was made without a sound stream, so its copy has no sound codec to
      // compare.
      if (row.m_result == SPlayable::eCopy && QByteArray(row.m_file) != "clip.move") {
        EXPECT_EQ(info.m_sAudioCodec, QStringLiteral("opus"));
      }
    } else {
      EXPECT_TRUE(playable.m_sPoster.isEmpty());
    }
  }
  // Looked for once, after all rows: while other conversions are running, their part files may
  // rightly be there.
  EXPECT_EQ(PartFiles(out), std::vector<QByteArray>());
}

// Each row has to fail at the stage its reason names. Without matching the reason, a row could
// pass because of some unrelated failure, such as a tool that does not start.
TEST_F(PlayableMakerTest, BadFilesCannotBeConvertedAndLeaveNothing) {
  SKIP_WITHOUT_TOOLS();
  const QByteArray clip = m_folder.PathOf("real.avi");
  ASSERT_TRUE(CPlayerFixtures::MakeClip(clip, CPlayerFixtures::Clip("mpeg4", "libmp3lame")));
  // A real beginning followed by noise gets through the probe and breaks only in the conversion,
  // which is why its row expects ffmpeg and not ffprobe to fail.
  const QByteArray head = CTempFolder::ReadFile(clip).left(4000);
  const QByteArray tone = m_folder.PathOf("tone.wav");
  ASSERT_TRUE(CPlayerFixtures::MakeClip(tone, Args({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "pcm_u8"})));
  // A plain PCM WAV header takes 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for
  // the head of the data chunk. Cut there, the file holds no sample.
  const QByteArray wavHead = CTempFolder::ReadFile(tone).left(44);
  const QByteArray midi = CPlayerFixtures::ThreeSecondMidi();
  m_folder.MakeFolder("folder.avi");
  // Four frames of MP3 and a piece of a fifth: ffprobe names the format but
  // is not sure of it, and only the probe's score keeps the file from
  // playing as it is.
  const QByteArray tone128 = m_folder.PathOf("tone.mp3");
  // With no ID3v2 tag and no Xing frame the file begins with its first frame of sound, so a number
  // of bytes can be turned into a number of frames.
  ASSERT_TRUE(
      CPlayerFixtures::MakeClip(tone128, Args({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", "-b:a",
                                               "128k", "-id3v2_version", "0", "-write_xing", "0", "-f", "mp3"})));
  // At 128 kbit/s and 44.1 kHz a frame is 144 * 128000 / 44100, about 418 bytes. Four frames take
  // about 1672 bytes, so 1800 reaches some 128 bytes into the fifth.
  const QByteArray fewFrames = CTempFolder::ReadFile(tone128).left(1800);
  // The local playlist and the concatenation list both name a clip that exists and can be
  // converted, so a missing target is not what makes them fail.
  struct SBadRow {
    const char* m_name;
    const char* m_file;
    EPlayableKind m_kind;
    QByteArray m_content;
    const char* m_reason;
  } rows[] = {
      {"noise under a sound name", "noise.mp3", ePlayableSound, Noise(200000), "ffprobe failed"},
      {"a letter under a sound name", "letter.mp3", ePlayableSound, QByteArray("Dear reader,\n").repeated(300),
       "ffprobe failed"},
      {"a letter under a video name", "letter.avi", ePlayableVideo, QByteArray("Dear reader,\n").repeated(300),
       "ffprobe failed"},
      {"a video's head, then noise", "broken.avi", ePlayableVideo, head + Noise(300000), "ffmpeg failed"},
      {"a MIDI file cut short", "broken.mid", ePlayableSound, midi.left(midi.size() - 3), "not a whole MIDI file"},
      {"an empty file", "empty.wav", ePlayableSound, QByteArray(), "ffprobe failed"},
      {"a sound's head and nothing after", "head.wave", ePlayableSound, wavHead, "ffprobe failed"},
      {"a sound without sound", "picture.mp3", ePlayableSound, QByteArray(), "no sound in it"},
      {"a few frames, an unsure guess", "few.mp3", ePlayableSound, fewFrames, "not recognisably mp3"},
      {"a playlist of a local file", "playlist.mpg", ePlayableVideo,
       "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + clip + "\n#EXT-X-ENDLIST\n", "ffprobe failed"},
      {"a playlist on the network", "remote.mp3", ePlayableSound,
       "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n", "ffprobe failed"},
      {"a concatenation list", "list.avi", ePlayableVideo, "ffconcat version 1.0\nfile '" + clip + "'\n",
       "ffprobe failed"},
      {"a folder", "folder.avi", ePlayableVideo, QByteArray(), "cannot be opened"},
  };
  // A picture alone in a sound file's container: sound is what it lacks.
  ASSERT_TRUE(CPlayerFixtures::MakeClip(m_folder.PathOf("picture.mp3.tmp"),
                                        CPlayerFixtures::Clip("mjpeg", "") + Args({"-frames:v", "1", "-f", "avi"})));
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  for (const SBadRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const QByteArray file(row.m_file);
    // Two sources are not written from the row: the picture was made beforehand and only takes its
    // name now, since writing the row's empty content would lose it, and the folder is there
    // already.
    if (file == "picture.mp3") {
      ASSERT_EQ(::rename(m_folder.PathOf("picture.mp3.tmp").constData(), m_folder.PathOf(file).constData()), 0);
    } else if (file != "folder.avi") {
      m_folder.WriteFile(file, row.m_content);
    }
    const SPlayable playable = Make(maker, m_folder.PathOf(file), row.m_kind, "bad");
    EXPECT_EQ(playable.m_nResult, SPlayable::eCannot);
    EXPECT_TRUE(playable.m_sReason.contains(QLatin1String(row.m_reason))) << playable.m_sReason.toStdString();
    EXPECT_TRUE(playable.m_sPlay.isEmpty());
    // Checked after every row, so that a leftover is reported under the row that caused it, and so
    // that all rows can use the same key.
    EXPECT_EQ(Made(), std::vector<QByteArray>());
  }
}

// One good clip is converted under a different tight limit in each row, so the limit alone can be
// the cause of the failure.
TEST_F(PlayableMakerTest, EachLimitStopsAConversion) {
  SKIP_WITHOUT_TOOLS();
  const QByteArray clip = m_folder.PathOf("clip.avi");
  ASSERT_TRUE(CPlayerFixtures::MakeClip(clip, CPlayerFixtures::Clip("mpeg4", "libmp3lame")));
  struct SLimitRow {
    const char* m_name;
    SPlayerLimits m_limits;
    const char* m_reason;
  } rows[] = {
      {"time", SPlayerLimits(), "took too long"},
      {"output size", SPlayerLimits(), "crashed or hit a limit"},
      {"memory", SPlayerLimits(), ""},
  };
  // The limits are set by row number, so the order of the rows above matters. No base time and a
  // hundredth of a second for each second of the clip is far less than an encoder needs.
  rows[0].m_limits.m_nBaseSeconds = 0;
  rows[0].m_limits.m_dSecondsPerSecond = 0.01;
  // 4096 bytes hold only a small part of the clip's copy, so the conversion is stopped while it
  // writes.
  rows[1].m_limits.m_nMaxOutputBytes = 4096;
  // 32 << 20 is 33,554,432 bytes, or 32 MiB, too little for the tools to do this work in.
  rows[2].m_limits.m_nMemoryBytes = 32 << 20;
  for (const SLimitRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    // Limits are handed over when a maker is built, so each row needs a maker of its own.
    const CMediaPlayableMaker maker(CPlayerTools::FindInstalled(), row.m_limits);
    const SPlayable playable = Make(maker, clip, ePlayableVideo, "c");
    EXPECT_EQ(playable.m_nResult, SPlayable::eCannot);
    EXPECT_TRUE(playable.m_sReason.contains(QLatin1String(row.m_reason))) << playable.m_sReason.toStdString();
    EXPECT_EQ(Made(), std::vector<QByteArray>());
  }

  // Set before the call, so the outcome does not depend on how far a conversion gets before
  // another thread cancels it. The maker below has the default limits, which leaves the flag as
  // the only reason to fail.
  std::atomic<bool> cancel(true);
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  const SPlayable cancelled = Make(maker, clip, ePlayableVideo, "c", &cancel);
  EXPECT_EQ(cancelled.m_nResult, SPlayable::eCannot);
  EXPECT_TRUE(cancelled.m_sReason.contains(QLatin1String("cancelled")));
}

// Needs no installed tools, as scripts take their place; that is why there is no skip here.
TEST_F(PlayableMakerTest, AHungOrCrashedDecoderIsOnlyThatFilesLoss) {
  // Four bytes are enough: the scripts do not read the source, it only has to be there and open.
  const QByteArray clip = m_folder.WriteFile("clip.avi", "RIFF");
  struct SToolRow {
    const char* m_name;
    const char* m_script;
    const char* m_reason;
  } rows[] = {
      {"hangs", "#!/bin/sh\nexec sleep 30\n", "took too long"},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", "crashed"},
      {"fails", "#!/bin/sh\necho 'no such thing' >&2\nexit 3\n", "failed (3): no such thing"},
  };
  SPlayerLimits limits;
  // One second is ample for the scripts that end by themselves and keeps the hanging one short.
  limits.m_nProbeSeconds = 1;
  for (const SToolRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    // Each row's script is called ffprobe and lies in a folder named after the row, such as
    // bin-hangs.
    const QByteArray script = m_folder.WriteFile(QByteArray("bin-") + row.m_name + "/ffprobe", row.m_script);
    ASSERT_EQ(::chmod(script.constData(), 0755), 0);
    CPlayerTools tools;
    // Both tools are the same script, so the row's behaviour shows whichever of the two the maker
    // starts first.
    tools.m_sFfmpeg = tools.m_sFfprobe = QFile::decodeName(script);
    QElapsedTimer timer;
    timer.start();
    const SPlayable playable =
        Make(CMediaPlayableMaker(tools, limits), clip, ePlayableVideo, "c");
    EXPECT_EQ(playable.m_nResult, SPlayable::eCannot);
    EXPECT_TRUE(playable.m_sReason.contains(QLatin1String(row.m_reason))) << playable.m_sReason.toStdString();
    // The hanging script sleeps for 30 seconds, so ending within 20 shows that the maker stopped
    // it and did not wait it out.
    EXPECT_LT(timer.elapsed(), 20000);
  }
}

TEST_F(PlayableMakerTest, MissingToolsNameTheirPackages) {
  const QByteArray empty = m_folder.MakeFolder("empty");
  // Both places to search are given by the test, an empty folder and a sound font that is not
  // there, so what the machine has installed makes no difference.
  const CPlayerTools none =
      CPlayerTools::Find(QFile::decodeName(empty), {QFile::decodeName(m_folder.PathOf("no.sf2"))});
  EXPECT_EQ(none.MissingPackages(), QStringList({"ffmpeg", "fluidsynth", "timgm6mb-soundfont"}));
  const CMediaPlayableMaker bare(none);
  EXPECT_EQ(bare.MissingPackages(), none.MissingPackages());
  const QByteArray song = m_folder.WriteFile("song.wav", "RIFF");
  // A maker can be built without any tools; what is missing comes out in the result of each file.
  const SPlayable playable = Make(bare, song, ePlayableSound, "c");
  EXPECT_EQ(playable.m_nResult, SPlayable::eCannot);
  EXPECT_TRUE(playable.m_sReason.contains(QLatin1String("ffmpeg")));

  // Skipped only from here on, so that the checks above also run on a machine without the tools.
  SKIP_WITHOUT_TOOLS();
  // FFmpeg alone: sound and video play, MIDI says what it lacks.
  const CPlayerTools installed = CPlayerTools::FindInstalled();
  const QByteArray some = m_folder.MakeFolder("some");
  m_folder.MakeLink("some/ffmpeg", QFile::encodeName(installed.m_sFfmpeg));
  m_folder.MakeLink("some/ffprobe", QFile::encodeName(installed.m_sFfprobe));
  // The empty folder comes first in the colon-separated list, so the search has to go on past a
  // folder that lacks the tools. No sound font is offered at all.
  const CPlayerTools ffmpegOnly = CPlayerTools::Find(QFile::decodeName(empty + ":" + some), {});
  EXPECT_EQ(ffmpegOnly.MissingPackages(), QStringList({"fluidsynth", "timgm6mb-soundfont"}));
  const CMediaPlayableMaker maker(ffmpegOnly);
  const QByteArray wav = m_folder.PathOf("tone.wav");
  ASSERT_TRUE(CPlayerFixtures::MakeClip(wav, Args({"-f", "lavfi", "-i", "sine=duration=1"})));
  EXPECT_EQ(Make(maker, wav, ePlayableSound, "c").m_nResult, SPlayable::eAsIs);
  const QByteArray midi = m_folder.WriteFile("song.mid", CPlayerFixtures::ThreeSecondMidi());
  const SPlayable noMidi = Make(maker, midi, ePlayableSound, "c");
  EXPECT_EQ(noMidi.m_nResult, SPlayable::eCannot);
  EXPECT_TRUE(noMidi.m_sReason.contains(QLatin1String("fluidsynth"))) << noMidi.m_sReason.toStdString();
}

}  // namespace

namespace {

// The text gets the shebang line in front and the file is made executable. The check is an EXPECT
// because ASSERT returns without a value and cannot stand in a function that returns one.
QByteArray Script(CTempFolder& folder, const QByteArray& path, const QByteArray& text) {
  const QByteArray script = folder.WriteFile(path, "#!/bin/sh\n" + text);
  EXPECT_EQ(::chmod(script.constData(), 0755), 0);
  return script;
}

// 43 bytes: a beat lasts a second and has one tick, and one note is held
// for 22320 ticks, six hours and more of silence.
QByteArray MidiBomb() {
  return QByteArray::fromHex(
      "4D546864000000060000000100014D54726B00000015"
      "00FF51030F4240"
      "00903C40"
      "81AE30803C00"
      "00FF2F00");
}

// Runs `work` in a child process of its own and gives its exit status, or
// -1 when it did not exit; 77 means the child could not be set up.
int InChild(const std::function<int()>& work) {
  // The child leaves by _exit, which runs no exit handlers and does not flush output buffers
  // copied from the parent. Failed gtest checks in the child would stay unknown to the parent, so
  // the work has to tell its outcome by the number it returns, from 0 to 255.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(work());
  int status = 0;
  // A failed fork is tested first, since waitpid given -1 would wait for any child of this
  // process. A child ended by a signal gives -1 here too.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool Alive(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the process can be signalled.
  if (::kill(pid, 0) != 0) return false;
  // A child the system has yet to reap is gone all the same.
  const QByteArray stat = CTempFolder::ReadFile("/proc/" + QByteArray::number(pid) + "/stat");
  // The line reads as number, name in brackets, state. The name may itself hold a closing bracket,
  // so the last one is taken: in "123 (sleep) Z 1" it is at 10 and the state at 12. Without a line
  // to read, the answer from kill stands.
  const qsizetype close = stat.lastIndexOf(')');
  return close < 0 || stat.mid(close + 2, 1) != "Z";
}

}  // namespace

TEST_F(PlayableMakerTest, AMidiFileRendersNoMoreThanTheCeiling) {
  SKIP_WITHOUT_TOOLS();
  // QByteArray::fromHex skips characters that are not hex digits, so a slip in the text above
  // would go unnoticed but for the length.
  ASSERT_EQ(MidiBomb().size(), 43);
  // The most the rendering may write: half an hour and the synthesizer's
  // tail, at 48 kHz in two channels of 16 bits, and some room.
  constexpr qint64 kRenderBound = (64 << 20) + (30 * 60 + 30) * 48000 * 4;
  const QByteArray bomb = m_folder.WriteFile("bomb.mid", MidiBomb());
  // Nothing is made to fail in this folder; it is used to learn how large the largest file grew,
  // which the finished copy alone could not tell.
  CFailingNewFileFolder folder(m_companion);
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  const CFileDescriptor file(OpenSourceFile(bomb, nullptr));
  const SPlayable playable = maker.MakePlayable(file.Get(), bomb, ePlayableSound, folder, "bomb", kBox);
  // Either answer is accepted, a copy cut at half an hour, with a second to spare, or a refusal.
  // The limit on what was written holds for both.
  if (playable.m_nResult == SPlayable::eCopy) {
    EXPECT_LE(CPlayerFixtures::Probe(m_companion.PathOf(playable.m_sPlay)).m_dDuration, 30 * 60 + 1);
  } else {
    EXPECT_EQ(playable.m_nResult, SPlayable::eCannot);
  }
  // The bound is 67,108,864 + 1830 * 192,000 = 418,468,864 bytes. Rendered whole, 22320 seconds
  // would take 4,285,440,000 bytes, over ten times as much, so an uncut rendering cannot slip
  // under it.
  EXPECT_LE(folder.LargestFile(), kRenderBound);

  // A synthesizer that writes for ever, whatever the piece says, is stopped
  // at the size the ceiling gives.
  CPlayerTools tools = CPlayerTools::FindInstalled();
  // The script drops its arguments until -F comes first, which leaves the output file as the
  // second, and then writes zeros there without end. It depends on the maker passing the output
  // name right after -F.
  tools.m_sFluidsynth = QFile::decodeName(Script(m_folder, "bin/fluidsynth",
                                                 "while [ \"$#\" -gt 0 ] && [ \"$1\" != -F ]; do shift; done\n"
                                                 "exec cat /dev/zero >\"$2\"\n"));
  const QByteArray song = m_folder.WriteFile("song.mid", CPlayerFixtures::ThreeSecondMidi());
  const CFileDescriptor songFile(OpenSourceFile(song, nullptr));
  CFailingNewFileFolder endless(m_companion);
  const SPlayable cut =
      CMediaPlayableMaker(tools).MakePlayable(songFile.Get(), song, ePlayableSound, endless, "song", kBox);
  EXPECT_EQ(cut.m_nResult, SPlayable::eCannot);
  EXPECT_TRUE(cut.m_sReason.contains(QLatin1String("fluidsynth"))) << cut.m_sReason.toStdString();
  // Shows that the script found its output and wrote to it; otherwise the upper bound would hold
  // for having written nothing.
  EXPECT_GT(endless.LargestFile(), 0);
  EXPECT_LE(endless.LargestFile(), kRenderBound);
  EXPECT_EQ(endless.Published(), std::vector<QByteArray>());
  EXPECT_EQ(Made(), std::vector<QByteArray>());
}

// Where every write fails for want of room, ffmpeg may still end with status
// 0 after "Error writing trailer": no copy may count, and the job must hear
// of it.
TEST_F(PlayableMakerTest, AFullDiskIsAWriteFailureAndPublishesNothing) {
  SKIP_WITHOUT_TOOLS();
  // The rows take the different ways to a copy. The second is FLAC under an mp3 name, which is
  // what makes it a sound to encode.
  struct SFullRow {
    const char* m_name;
    const char* m_file;
    EPlayableKind m_kind;
    QStringList m_make;
  } rows[] = {
      {"a sound copied unchanged", "song.wave", ePlayableSound,
       Args({"-f", "lavfi", "-i", "sine=duration=2", "-f", "wav"})},
      {"a sound encoded", "song.mp3", ePlayableSound, Args({"-f", "lavfi", "-i", "sine=duration=2", "-f", "flac"})},
      {"a video and its poster", "clip.avi", ePlayableVideo, CPlayerFixtures::Clip("mpeg4", "libmp3lame")},
  };
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  for (const SFullRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const QByteArray source = m_folder.PathOf(row.m_file);
    ASSERT_TRUE(CPlayerFixtures::MakeClip(source, row.m_make));
    // A new wrapper for each row, so that what it counts belongs to that row alone.
    CFailingNewFileFolder full(m_companion);
    full.FillDisk();
    const SPlayable playable = Make(maker, source, row.m_kind, "full", full);
    EXPECT_EQ(playable.m_nResult, SPlayable::eWriteFailed) << playable.m_sReason.toStdString();
    // The reason must be exactly the system's text for a full disk, not whatever the tool printed
    // or the status it ended with.
    EXPECT_EQ(playable.m_sReason, SystemReason(ENOSPC));
    EXPECT_EQ(full.Published(), std::vector<QByteArray>());
    EXPECT_EQ(full.Open(), 0);
  }

  // A poster the folder cannot take fails the write as well, and its copy
  // is not published without it.
  CFailingNewFileFolder refusing(m_companion);
  refusing.FailPublish(1, QStringLiteral("Permission denied"));
  // Uses the clip the last row of the loop made, so the loop has to come first.
  const SPlayable refused = Make(maker, m_folder.PathOf("clip.avi"), ePlayableVideo, "refused", refusing);
  EXPECT_EQ(refused.m_nResult, SPlayable::eWriteFailed);
  EXPECT_EQ(refused.m_sReason, QStringLiteral("Permission denied"));
  EXPECT_EQ(refusing.Published(), std::vector<QByteArray>());
  EXPECT_EQ(Made(), std::vector<QByteArray>());
}

// A tool sees no audio server, session or home, and whatever it started
// dies with it, whether it was killed at its time limit or ended itself.
TEST_F(PlayableMakerTest, ToolsRunBareAndDieWithTheirChildren) {
  const struct {
    const char* m_name;
    const char* m_end;
    const char* m_reason;
  } rows[] = {
      {"killed at its time limit", "exec sleep 300", "took too long"},
      {"ending by itself", "exit 3", "failed (3)"},
  };
  // Set in the test's own process, from which a tool would inherit them. On a machine that has
  // neither, their absence in the tool would otherwise prove nothing.
  qputenv("PULSE_SERVER", "unix:/tmp/pulse-test/native");
  qputenv("XDG_RUNTIME_DIR", "/run/user/test");
  SPlayerLimits limits;
  // Long enough for the script to print its environment and its child's number before it is
  // killed.
  limits.m_nProbeSeconds = 2;
  const QByteArray clip = m_folder.WriteFile("clip.avi", "RIFF");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.m_name);
    // A probe may write no file, so the tool tells through a pipe it inherits.
    int report[2];
    // Made without the close-on-exec flag, so the writing end stays open under the same number in
    // the programs started from here.
    ASSERT_EQ(::pipe(report), 0);
    const QByteArray to = ">&" + QByteArray::number(report[1]);
    CPlayerTools tools;
    // The script prints its environment, starts a sleep in the background, tells that child's
    // process number and then ends as the row says. The sleep outlasts the test unless it is
    // killed with its parent.
    tools.m_sFfmpeg = tools.m_sFfprobe =
        QFile::decodeName(Script(m_folder, QByteArray("bin-") + row.m_end[0] + "/ffprobe",
                                 "env " + to + "\nsleep 300 &\necho \"child=$!\" " + to + "\n" + row.m_end + "\n"));
    const SPlayable playable = Make(CMediaPlayableMaker(tools, limits), clip, ePlayableVideo, "c");
    EXPECT_EQ(playable.m_nResult, SPlayable::eCannot);
    EXPECT_TRUE(playable.m_sReason.contains(QLatin1String(row.m_reason))) << playable.m_sReason.toStdString();

    ::close(report[1]);
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    QByteArray told;
    char buffer[4096];
    // Reading does not block: once all has been read it gives 0, or -1 if a surviving child still
    // holds the writing end. A blocking read would then wait as long as that child sleeps.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, n);
    ::close(report[0]);
    const QList<QByteArray> lines = told.split('\n');
    // These two must be present with these values, not merely absent: a home that does not exist,
    // and SDL's dummy driver, which opens no sound device.
    EXPECT_TRUE(lines.contains("HOME=/nonexistent"));
    EXPECT_TRUE(lines.contains("SDL_AUDIODRIVER=dummy"));
    for (const QByteArray& line : lines) {
      EXPECT_FALSE(line.startsWith("PULSE_") || line.startsWith("XDG_") || line.startsWith("DBUS_")) << line.data();
    }
    pid_t left = 0;
    for (const QByteArray& line : lines) {
      if (line.startsWith("child=")) left = line.mid(6).toInt();
    }
    // Zero means that no child was reported. The test must stop then, because signalling process 0
    // addresses the test's own process group, which would count as alive.
    ASSERT_GT(left, 0);
    // Killed at once; its reaping by the system may take a moment.
    for (int i = 0; i < 100 && Alive(left); ++i) ::usleep(50000);
    // The loop above has waited up to 100 times 50 ms, five seconds in all, so a child still
    // running here was not killed.
    EXPECT_FALSE(Alive(left));
    // A failed test should not leave the sleep running for its five minutes.
    if (Alive(left)) ::kill(left, SIGKILL);
  }
  // The environment is shared by all tests in this process, so it is put back for those that
  // follow.
  qunsetenv("PULSE_SERVER");
  qunsetenv("XDG_RUNTIME_DIR");
}

TEST_F(PlayableMakerTest, FluidSynthConnectsToNothing) {
  SKIP_WITHOUT_TOOLS();
  // Tried on a harmless program first, since strace may be installed and still be forbidden to
  // trace, as in some containers.
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  const QByteArray calls = m_folder.PathOf("calls");
  CPlayerTools tools = CPlayerTools::FindInstalled();
  // The script runs the real synthesizer under strace with its arguments unchanged. Child
  // processes are followed too, and -qq keeps strace's own messages out of the log, so that any
  // line in it is a socket or connect call.
  tools.m_sFluidsynth =
      QFile::decodeName(Script(m_folder, "bin/fluidsynth",
                               "exec strace -f -qq -e trace=socket,connect -o '" + calls + "' '" +
                                   QFile::encodeName(CPlayerTools::FindInstalled().m_sFluidsynth) + "' \"$@\"\n"));
  const QByteArray song = m_folder.WriteFile("song.mid", CPlayerFixtures::ThreeSecondMidi());
  const SPlayable playable = Make(CMediaPlayableMaker(tools), song, ePlayableSound, "song");
  EXPECT_EQ(playable.m_nResult, SPlayable::eCopy) << playable.m_sReason.toStdString();
  // The log has to exist before its emptiness means anything: it shows that strace did run.
  ASSERT_TRUE(QFile::exists(QFile::decodeName(calls)));
  EXPECT_EQ(CTempFolder::ReadFile(calls), QByteArray());
}

// A chroot or a small container may have no /proc, and with it no /dev/fd:
// the maker says so for every file rather than give the tools a path.
TEST_F(PlayableMakerTest, WithoutProcEveryPlayerIsMissingAndSaysWhy) {
  SKIP_WITHOUT_TOOLS();
  const QByteArray song = m_folder.PathOf("song.wave");
  ASSERT_TRUE(CPlayerFixtures::MakeClip(song, Args({"-f", "lavfi", "-i", "sine=duration=1", "-f", "wav"})));
  // Done in a child, because the mounts must change for this one check and not for the tests after
  // it.
  const int status = InChild([&] {
    // The order matters: first a mount namespace of its own, then its mounts made private so that
    // the unmounting does not spread to the rest of the system, and only then /proc is detached.
    // The last test makes sure /dev/fd is really gone. Any step that is refused turns into a skip.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0 || ::access("/dev/fd/0", F_OK) == 0)
      return 77;
    const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
    const SPlayable playable = Make(maker, song, ePlayableSound, "song");
    // Each check has its own number, so the status the parent prints tells which one failed.
    if (playable.m_nResult != SPlayable::eCannot) return 1;
    if (playable.m_sReason != CMediaPlayableMaker::UnreachedReason()) return 2;
    if (maker.SourcesUnreached() != std::vector<QByteArray>{song}) return 3;
    return Made().empty() ? 0 : 4;
  });
  if (status == 77) GTEST_SKIP() << "cannot unmount /proc here";
  EXPECT_EQ(status, 0);
}

namespace {

TEST_F(PlayableMakerTest, RenderedMidiPlaysAsLoudAsMusicAndOtherCopiesKeepTheirOwn) {
  SKIP_WITHOUT_TOOLS();
  const QByteArray midi = m_folder.WriteFile("song.mid", CPlayerFixtures::ThreeSecondMidi());
  // Lowered by 30 dB, so a copy that had been brought to the level of rendered MIDI would lie far
  // from its source.
  const QByteArray quiet = m_folder.PathOf("quiet.wma");
  ASSERT_TRUE(CPlayerFixtures::MakeClip(
      quiet, Args({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-af", "volume=-30dB", "-c:a", "wmav2"})));
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());

  const SPlayable rendered = Make(maker, midi, ePlayableSound, "midi");
  ASSERT_EQ(rendered.m_nResult, SPlayable::eCopy) << rendered.m_sReason.toStdString();
  double integrated = 0, peak = 0;
  ASSERT_TRUE(CPlayerFixtures::Loudness(m_companion.Path() + '/' + rendered.m_sPlay, &integrated, &peak));
  // Anything from -18 to -14 passes. The peak is checked as well, since a piece could be made loud
  // enough by pushing its peaks into clipping.
  EXPECT_NEAR(integrated, -16, 2);
  EXPECT_LE(peak, -1);

  const SPlayable copied = Make(maker, quiet, ePlayableSound, "quiet");
  ASSERT_EQ(copied.m_nResult, SPlayable::eCopy) << copied.m_sReason.toStdString();
  double source = 0, copy = 0;
  ASSERT_TRUE(CPlayerFixtures::Loudness(quiet, &source, &peak));
  ASSERT_TRUE(CPlayerFixtures::Loudness(m_companion.Path() + '/' + copied.m_sPlay, &copy, &peak));
  // Compared with what was measured in the source and not with a fixed number, as keeping the
  // source's own level is the rule for copies.
  EXPECT_NEAR(copy, source, 1);
}

// Two seconds of black, then four of a picture: the poster is of the
// picture, whether it comes with a copy or alone.
TEST_F(PlayableMakerTest, APosterIsTakenPastABlackStart) {
  SKIP_WITHOUT_TOOLS();
  // Two seconds and four seconds at 25 frames a second give 50 black frames and 100 of the
  // picture. The output label out0 is the name by which ffmpeg's lavfi input takes the graph's
  // first stream.
  const QStringList blackStart =
      Args({"-f", "lavfi", "-i",
            "color=c=black:s=320x240:r=25:d=2 [black]; testsrc2=s=320x240:r=25:d=4 [picture]; "
            "[black][picture] concat=n=2 [out0]"});
  const struct {
    const char* m_file;
    QStringList m_make;
    int m_result;
  } rows[] = {
      {"fade.avi", blackStart + Args({"-c:v", "mpeg4"}), SPlayable::eCopy},
      // VP9 at its quickest: VP8 takes seconds over these 150 frames, which a
      // busy machine makes a minute.
      {"fade.webm", blackStart + Args({"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}),
       SPlayable::eAsIs},
  };
  const CMediaPlayableMaker maker(CPlayerTools::FindInstalled());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.m_file);
    const QByteArray source = m_folder.PathOf(row.m_file);
    ASSERT_TRUE(CPlayerFixtures::MakeClip(source, row.m_make));
    // The file's name serves as the key, so the two posters have different names in the shared
    // folder.
    const SPlayable playable = Make(maker, source, ePlayableVideo, row.m_file);
    ASSERT_EQ(playable.m_nResult, row.m_result) << playable.m_sReason.toStdString();
    // Black is 16 in video's range; the test picture averages far above.
    EXPECT_GT(CPlayerFixtures::MeanBrightness(m_companion.Path() + '/' + playable.m_sPoster), 60);
  }
}

}  // namespace
