/*
 * Checks the command lines built for ffmpeg and the MIDI renderer as text, so no tool is run and
 * no media is needed. Descriptor numbers such as 5 and 9 only have to reappear as /dev/fd paths in
 * the right places. The MIDI rows follow a path of two passes: Measure prints loudness figures,
 * MeasuredLoudness turns that output into filter options, and Encode appends those options to the
 * same loudnorm filter. The size and window tables pin the arithmetic that the video chains rely
 * on.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "player/MediaProbe.h"
#include "player/MidiRendering.h"
#include "player/PlayerArguments.h"

namespace {

// A stream index of -1 means the input has no such stream. The index ends up in the stream
// specifiers: video 1 is read as [0:1], and audio -1 leaves out the sound's -map.
SMediaInfo Info(const char* format, int video, int audio, int width = 0, int height = 0, bool bInterlaced = false) {
  SMediaInfo info;
  info.m_sFormat = QString::fromLatin1(format);
  info.m_nVideo = video;
  info.m_nAudio = audio;
  info.m_nWidth = width;
  info.m_nHeight = height;
  info.m_bInterlaced = bInterlaced;
  return info;
}

// What follows the input's options, which every chain starts with.
QString AfterInput(const QStringList& arguments, const SMediaInfo& info, int fd) {
  // The last four entries of the input's options are -f, the format, -i and the path. They stay in
  // the returned text because a chain may put something before them: the lone poster has -ss
  // 10.000 ahead of -f. Everything earlier must match Input exactly.
  const QStringList input = CPlayerArguments::Input(info, fd);
  EXPECT_EQ(arguments.mid(0, input.size() - 4), input.mid(0, input.size() - 4));
  return arguments.mid(input.size() - 4).join(QLatin1Char(' '));
}

TEST(PlayerArgumentsTest, ChainsReadAndWriteOnlyTheDescriptorsTheyAreGiven) {
  const SMediaInfo song = Info("wav", -1, 0);
  const SMediaInfo clip = Info("avi", 0, 1, 640, 480);
  const SMediaInfo silent = Info("mpeg", 1, -1, 1920, 1080, true);
  // Thirty seconds gives a window from 10 s lasting 2 s. The video copies trim at 10.000 because
  // one decode feeds both outputs, while the lone poster seeks with -ss first and so trims from
  // 0.000.
  const SPosterWindow window = CPlayerArguments::PosterWindow(30);
  struct SRow {
    const char* m_name;
    QStringList m_arguments;
    SMediaInfo m_info;
    int m_source;
    const char* m_rest;
  } rows[] = {
      {"a sound encoded", CPlayerArguments::SoundCopy(song, 7, "ogg", 1800, 9), song, 7,
       "-f wav -i file:/dev/fd/7 -map 0:0 -threads 1 -ac 2 -c:a libopus -b:a 128k -t 1800 -f ogg file:/dev/fd/9"},
      {"a sound copied unchanged", CPlayerArguments::SoundCopy(song, 7, "wav", 1800, 9), song, 7,
       "-f wav -i file:/dev/fd/7 -map 0:0 -threads 1 -c:a copy -t 1800 -f wav file:/dev/fd/9"},
      {"a poster alone", CPlayerArguments::Poster(clip, 5, 10, 2, 160, 120, 8), clip, 5,
       "-ss 10.000 -f avi -i file:/dev/fd/5 -filter_complex [0:0]setpts=PTS-STARTPTS,trim=start=0.000:duration=2.000,"
       "setpts=PTS-STARTPTS,scale=160:120,setsar=1,thumbnail=25[poster] -map [poster] -threads 1 -frames:v 1 -c:v "
       "mjpeg -q:v 3 -f mjpeg file:/dev/fd/8"},
      {"a video's copy and poster", CPlayerArguments::VideoCopy(clip, 5, window, 160, 120, 14400, 9, 8), clip, 5,
       "-f avi -i file:/dev/fd/5 -filter_complex [0:0]split=2[main][first];[main]scale=640:480:flags=bilinear,"
       "setsar=1,format=yuv420p[copy];[first]setpts=PTS-STARTPTS,trim=start=10.000:duration=2.000,"
       "setpts=PTS-STARTPTS,scale=160:120,setsar=1,thumbnail=25[poster] -map [copy] -map 0:1 -threads 1 -c:v libvpx "
       "-deadline realtime -cpu-used 16 -crf 10 -b:v 1500k -ac 2 -c:a libopus -b:a 96k -t 14400 -f webm "
       "file:/dev/fd/9 -map [poster] -threads 1 -frames:v 1 -c:v mjpeg -q:v 3 -f mjpeg file:/dev/fd/8"},
      {"a silent interlaced video, made smaller", CPlayerArguments::VideoCopy(silent, 5, window, 160, 90, 60, 9, 8),
       silent, 5,
       "-f mpeg -i file:/dev/fd/5 -filter_complex [0:1]yadif,split=2[main][first];[main]scale=1280:720:"
       "flags=bilinear,setsar=1,format=yuv420p[copy];[first]setpts=PTS-STARTPTS,trim=start=10.000:duration=2.000,"
       "setpts=PTS-STARTPTS,scale=160:90,setsar=1,thumbnail=25[poster] -map [copy] -threads 1 -c:v libvpx "
       "-deadline realtime -cpu-used 16 -crf 10 -b:v 1500k -ac 2 -c:a libopus -b:a 96k -t 60 -f webm "
       "file:/dev/fd/9 -map [poster] -threads 1 -frames:v 1 -c:v mjpeg -q:v 3 -f mjpeg file:/dev/fd/8"},
      {"a MIDI rendering measured", CMidiRendering::Measure(6, 3), Info("wav", -1, 0), 6,
       "-f wav -i file:/dev/fd/6 -nostats -map 0:a:0 -t 3.000 -af loudnorm=I=-16:TP=-1.5:LRA=11:print_format=json "
       "-f null -"},
      {"a MIDI rendering encoded", CMidiRendering::Encode(6, 3, QStringLiteral(":offset=1.00"), 9),
       Info("wav", -1, 0), 6,
       "-f wav -i file:/dev/fd/6 -map 0:a:0 -t 3.000 -threads 1 -af loudnorm=I=-16:TP=-1.5:LRA=11:offset=1.00 "
       "-ar 48000 -ac 2 -c:a libopus -b:a 128k -f ogg file:/dev/fd/9"},
      {"a rendering of silence encoded", CMidiRendering::Encode(6, 3, QString(), 9), Info("wav", -1, 0), 6,
       "-f wav -i file:/dev/fd/6 -map 0:a:0 -t 3.000 -threads 1 -af anull -ar 48000 -ac 2 -c:a libopus -b:a 128k "
       "-f ogg file:/dev/fd/9"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    // Works on a copy of the row's list, since the log level is swapped back to "error" to let the
    // shared prefix compare equal.
    QStringList arguments = row.m_arguments;
    // The measure alone reports at "info", for the filter's figures.
    if (arguments.contains(QStringLiteral("-nostats")))
      arguments.replace(arguments.indexOf(QStringLiteral("info")), QStringLiteral("error"));
    EXPECT_EQ(AfterInput(arguments, row.m_info, row.m_source), QString::fromLatin1(row.m_rest));
  }
}

TEST(PlayerArgumentsTest, TheCopyKeepsToHdAndThePosterToItsStretch) {
  // Limits follow orientation: 1920x1080 becomes 1280x720, and upright 1080x1920 becomes 720x1280.
  // Smaller pictures aren't enlarged, but odd sides go down to even ones, 721x405 to 720x404, as
  // yuv420p halves the colour planes both ways. For 4000x100 the long side decides: 1280/4000 is
  // 0.32, so the height is 32.
  struct SSize {
    int m_width, m_height, m_copyWidth, m_copyHeight;
  } sizes[] = {{640, 480, 640, 480}, {1920, 1080, 1280, 720}, {1080, 1920, 720, 1280},
               {721, 405, 720, 404}, {3, 3, 2, 2},            {4000, 100, 1280, 32}};
  for (const SSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.m_width) + "x" + std::to_string(size.m_height));
    int width = 0, height = 0;
    CPlayerArguments::CopySize(size.m_width, size.m_height, &width, &height);
    EXPECT_EQ(width, size.m_copyWidth);
    EXPECT_EQ(height, size.m_copyHeight);
  }
  // An unknown (-1) or zero duration starts at 0 with the full 2 s. From 3 s up the rows start at
  // a third of the duration; the shorter ones start halfway. Where the duration is known, the
  // window ends no later than the media: 0.1 s gives 0.05 plus 0.05.
  struct SWindow {
    double m_duration, m_start, m_length;
  } windows[] = {{-1, 0, 2}, {0, 0, 2}, {1, 0.5, 0.25}, {0.1, 0.05, 0.05}, {3, 1, 1}, {30, 10, 2}, {3600, 1200, 2}};
  for (const SWindow& expected : windows) {
    SCOPED_TRACE(expected.m_duration);
    const SPosterWindow window = CPlayerArguments::PosterWindow(expected.m_duration);
    EXPECT_DOUBLE_EQ(window.m_dStart, expected.m_start);
    EXPECT_DOUBLE_EQ(window.m_dLength, expected.m_length);
  }
}

TEST(PlayerArgumentsTest, TheRenderingIsMovedByWhatItsFirstPassMeasured) {
  // The first descriptor, 8, is the WAV written through -F; the second, 5, is the song, which
  // comes last after the sound font.
  EXPECT_EQ(CMidiRendering::Render(QStringLiteral("/fonts/gm.sf2"), 8, 5).join(QLatin1Char(' ')),
            QStringLiteral("-f /dev/null -a file -o audio.file.name=/dev/null -n -i -q -r 48000 -T wav -F /dev/fd/8 "
                           "/fonts/gm.sf2 /dev/fd/5"));
  const QByteArray report =
      "[Parsed_loudnorm_0 @ 0x1] \n{\n\t\"input_i\" : \"-27.61\",\n\t\"input_tp\" : \"-9.27\",\n\t\"input_lra\" : "
      "\"5.10\",\n\t\"input_thresh\" : \"-38.04\",\n\t\"output_i\" : \"-16.5\",\n\t\"target_offset\" : \"0.25\"\n}\n";
  // Options come out complete or not at all. One figure that is missing or infinite gives an empty
  // string, which Encode answers with anull instead of loudnorm. When several reports are present
  // the last one is read, so the earlier input_i of 1 is ignored, and a closing brace before the
  // opening one counts as no report.
  struct SRow {
    const char* m_name;
    QByteArray m_errors;
    const char* m_options;
  } rows[] = {
      {"measured", report,
       ":measured_I=-27.61:measured_TP=-9.27:measured_LRA=5.10:measured_thresh=-38.04:offset=0.25:linear=true"},
      {"the last report counts", "{\"input_i\" : \"1\"}\n" + report,
       ":measured_I=-27.61:measured_TP=-9.27:measured_LRA=5.10:measured_thresh=-38.04:offset=0.25:linear=true"},
      {"silence", QByteArray(report).replace("\"-27.61\"", "\"-inf\""), ""},
      {"a measure missing", QByteArray(report).replace("target_offset", "other"), ""},
      {"no report", "Error opening input", ""},
      {"braces the wrong way", "} {", ""},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(CMidiRendering::MeasuredLoudness(row.m_errors), QString::fromLatin1(row.m_options));
  }
}

}  // namespace
