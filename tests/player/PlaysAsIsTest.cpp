/*
 * Pins which probed files can be played without conversion, and which sounds can be copied without
 * re-encoding. Each row builds a probe result by hand and pairs it with a file extension, so
 * container, codecs and name are judged together and no file is opened.
 */
#include <gtest/gtest.h>

#include "player/MediaProbe.h"
#include "player/PlaysAsIs.h"

namespace {

// The video stream's index follows from the codec name: an empty name gives -1, no video. Sound is
// present by default at index 1, so a silent video has to pass -1 as well as an empty audio codec.
SMediaInfo Info(const char* format, const char* audio, const char* video = "", int audioStream = 1) {
  SMediaInfo info;
  info.m_sFormat = QString::fromLatin1(format);
  info.m_sAudioCodec = QString::fromLatin1(audio);
  info.m_sVideoCodec = QString::fromLatin1(video);
  info.m_nAudio = audioStream;
  info.m_nVideo = *video ? 0 : -1;
  return info;
}

// The two answers are independent. MP3 data named .wav may not play as it is, yet can be copied
// unchanged under "mp3"; FLAC plays as it is but has no unchanged copy.
TEST(PlaysAsIsTest, SoundPlaysOnlyUnderItsOwnSuffixAndCopiesUnchangedWhereItCan) {
  struct SRow {
    const char* m_name;
    SMediaInfo m_info;
    const char* m_extension;
    bool m_bAsIs;
    // Suffix for a copy that keeps the coding, empty when there is none. It depends on the probe
    // result alone, not on the file's extension: 24-bit PCM named .wave still gives "wav".
    const char* m_unchanged;
  } rows[] = {
      {"MP3", Info("mp3", "mp3"), "mp3", true, "mp3"},
      {"MP3 under another name", Info("mp3", "mp3"), "wav", false, "mp3"},
      {"PCM WAV", Info("wav", "pcm_s16le"), "wav", true, "wav"},
      {"8-bit and 24-bit PCM", Info("wav", "pcm_u8"), "wav", true, "wav"},
      {"24-bit PCM as .wave", Info("wav", "pcm_s24le"), "wave", false, "wav"},
      {"WAV of ADPCM", Info("wav", "adpcm_ms"), "wav", false, ""},
      {"32-bit float WAV", Info("wav", "pcm_f32le"), "wav", false, ""},
      {"FLAC", Info("flac", "flac"), "flac", true, ""},
      {"Ogg Vorbis as .oga", Info("ogg", "vorbis"), "oga", true, ""},
      {"Ogg Opus as .opus", Info("ogg", "opus"), "opus", true, ""},
      {"Ogg of Speex", Info("ogg", "speex"), "ogg", false, ""},
      {"WebM sound", Info("matroska", "opus"), "webm", true, ""},
      {"Matroska sound as .mka", Info("matroska", "opus"), "mka", false, ""},
      {"MP4 of AAC", Info("mov", "aac"), "m4a", false, ""},
      {"MP4 of Opus", Info("mov", "opus"), "mp4", true, ""},
      {"MP4 of MP3 as .mov", Info("mov", "mp3"), "mov", false, ""},
      {"MP2 in MPEG", Info("mpeg", "mp2"), "mpg", false, ""},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(CPlaysAsIs::Sound(row.m_info, row.m_extension), row.m_bAsIs);
    EXPECT_EQ(CPlaysAsIs::UnchangedCopySuffix(row.m_info), QByteArray(row.m_unchanged));
  }
}

// One unsuitable part is enough to refuse a file: VP9 passes in WebM with Opus but fails with AAC.
// The extension counts too, since the same matroska format passes as .webm and fails as .mkv. A
// missing sound stream is no obstacle.
TEST(PlaysAsIsTest, VideoPlaysOnlyWithCodingsBothBrowsersDecodeThemselves) {
  struct SRow {
    const char* m_name;
    SMediaInfo m_info;
    const char* m_extension;
    bool m_bAsIs;
  } rows[] = {
      {"WebM of VP9 and Opus", Info("matroska", "opus", "vp9"), "webm", true},
      {"WebM of VP8 and Vorbis", Info("matroska", "vorbis", "vp8"), "webm", true},
      {"WebM of AV1, silent", Info("matroska", "", "av1", -1), "webm", true},
      {"WebM with AAC", Info("matroska", "aac", "vp9"), "webm", false},
      {"Matroska of VP9 as .mkv", Info("matroska", "opus", "vp9"), "mkv", false},
      {"MP4 of H.264", Info("mov", "aac", "h264"), "mp4", false},
      {"MP4 of AV1 and Opus", Info("mov", "opus", "av1"), "mp4", true},
      {"M4V of VP9, silent", Info("mov", "", "vp9", -1), "m4v", true},
      {"MP4 of VP9 with AAC", Info("mov", "aac", "vp9"), "mp4", false},
      {"MOV of VP9", Info("mov", "opus", "vp9"), "mov", false},
      {"MPEG-2", Info("mpeg", "mp2", "mpeg2video"), "mpg", false},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(CPlaysAsIs::Video(row.m_info, row.m_extension), row.m_bAsIs);
  }
}

}  // namespace
