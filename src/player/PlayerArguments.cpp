/*
 * Builds ffmpeg's argument lists for sound copies, video copies and posters, and starts no
 * process. Each list begins with Input, which names the source, and goes on with the streams, the
 * codecs and an output written through a descriptor. Order matters throughout, because ffmpeg
 * applies options to the next file named after them. Poster and VideoCopy share the same filter
 * chain and output options for the picture, so a poster is made alike by either route.
 */
#include "player/PlayerArguments.h"

#include <algorithm>

#include "player/MediaProbe.h"

namespace {

// On ffmpeg's -q:v scale for mjpeg a lower number means a better picture and a larger file.
constexpr int kPosterQuality = 3;
// A clip shorter than this has its poster from its middle.
constexpr double kShortClipSeconds = 3.0;

// The label uses the stream's index in the whole file, as ffprobe gave it. yadif has to come
// before any scaling, which would blend the lines of the two fields.
QString PictureInput(const SMediaInfo& info) {
  return QStringLiteral("[0:%1]").arg(info.m_nVideo) + (info.m_bInterlaced ? QStringLiteral("yadif,") : QString());
}

// The first setpts makes `start` count from the first frame that arrives, whatever its timestamp.
// setsar=1 fits because the given size already allows for pixel shape. thumbnail then picks a
// representative frame from each batch of kPosterFrames.
QString PosterChain(double start, double length, int width, int height) {
  return QStringLiteral("setpts=PTS-STARTPTS,trim=start=%1:duration=%2,setpts=PTS-STARTPTS,")
             .arg(QString::number(start, 'f', 3), QString::number(length, 'f', 3)) +
         QStringLiteral("scale=%1:%2,setsar=1,thumbnail=%3").arg(width).arg(height).arg(CPlayerArguments::kPosterFrames);
}

// Needs a filter graph in the same command that ends in [poster]. One frame is asked for because
// thumbnail gives one for each batch.
QStringList PosterOutput(int poster) {
  return {QStringLiteral("-map"),      QStringLiteral("[poster]"), QStringLiteral("-threads"),
          QStringLiteral("1"),         QStringLiteral("-frames:v"), QStringLiteral("1"),
          QStringLiteral("-c:v"),      QStringLiteral("mjpeg"),     QStringLiteral("-q:v"),
          QString::number(kPosterQuality), QStringLiteral("-f"),    QStringLiteral("mjpeg"),
          CPlayerArguments::FdUrl(poster)};
}

}  // namespace

QString CPlayerArguments::FdUrl(int fd) { return QStringLiteral("file:/dev/fd/%1").arg(fd); }

// The last four entries must stay -f, the format, -i and the source, because Poster inserts its
// seek just before them; CMidiRendering::Measure looks for "error". -y is needed since the output
// path under /dev/fd already exists. The reporting period is in seconds, over a day, so progress
// output stays small.
QStringList CPlayerArguments::Input(const SMediaInfo& info, int fd) {
  return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-y"),
          QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-stats_period"),
          QStringLiteral("100000"), QStringLiteral("-filter_complex_threads"), QStringLiteral("1"),
          QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-protocol_whitelist"),
          QStringLiteral("file"), QStringLiteral("-format_whitelist"), CMediaProbe::AllowedFormats(),
          QStringLiteral("-f"), info.m_sFormat, QStringLiteral("-i"), FdUrl(fd)};
}

QStringList CPlayerArguments::Opus(int bitRate) {
  return {QStringLiteral("-ac"),     QStringLiteral("2"),    QStringLiteral("-c:a"),
          QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("%1k").arg(bitRate)};
}

// Only "ogg" is encoded anew; another suffix keeps the sound data unchanged and only rewrites the
// container. The suffix doubles as the muxer's name, so it must be one that ffmpeg knows.
QStringList CPlayerArguments::SoundCopy(const SMediaInfo& info, int source, const QByteArray& suffix, int ceiling,
                                        int part) {
  const QStringList encoding =
      suffix == "ogg" ? Opus(128) : QStringList{QStringLiteral("-c:a"), QStringLiteral("copy")};
  QStringList arguments = Input(info, source);
  arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(info.m_nAudio) << QStringLiteral("-threads")
            << QStringLiteral("1") << encoding << QStringLiteral("-t") << QString::number(ceiling)
            << QStringLiteral("-f") << QString::fromLatin1(suffix) << FdUrl(part);
  return arguments;
}

// Never enlarges, and rounds down to even sizes because yuv420p halves the colour planes: 2560 by
// 1440 becomes 1280 by 720, and 641 by 361 becomes 640 by 360. The minimum of 2 keeps a very thin
// picture from rounding to zero.
void CPlayerArguments::CopySize(int width, int height, int* copyWidth, int* copyHeight) {
  const bool portrait = height > width;
  const double scale = std::min({1.0, (portrait ? 720.0 : 1280.0) / width, (portrait ? 1280.0 : 720.0) / height});
  *copyWidth = std::max(2, int(width * scale) & ~1);
  *copyHeight = std::max(2, int(height * scale) & ~1);
}

// An unknown duration gives the default window. A clip of 2 seconds gives a start of 1 and a
// length of 0.5; one of 30 seconds starts at 10 and looks at no more than 10 seconds.
SPosterWindow CPlayerArguments::PosterWindow(double duration) {
  SPosterWindow window;
  if (duration <= 0) return window;
  if (duration < kShortClipSeconds) {
    window.m_dStart = duration / 2;
    window.m_dLength = std::max(duration / 4, 0.05);
  } else {
    window.m_dStart = duration / 3;
    window.m_dLength = std::min(window.m_dLength, duration / 3);
  }
  return window;
}

QStringList CPlayerArguments::Poster(const SMediaInfo& info, int source, double start, double length, int width,
                                     int height, int poster) {
  QStringList arguments = Input(info, source);
  // Each insertion counts from the current end, so the time lands after -ss and both stand before
  // -f. That makes it an input option, and ffmpeg seeks instead of decoding everything up to
  // `start`.
  arguments.insert(arguments.size() - 4, QStringLiteral("-ss"));
  arguments.insert(arguments.size() - 4, QString::number(start, 'f', 3));
  // The chain starts at 0 because the seek has already skipped to `start`; passing it again would
  // skip twice.
  arguments << QStringLiteral("-filter_complex")
            << PictureInput(info) + PosterChain(0, length, width, height) + QStringLiteral("[poster]")
            << PosterOutput(poster);
  return arguments;
}

QStringList CPlayerArguments::VideoCopy(const SMediaInfo& info, int source, const SPosterWindow& window,
                                        int posterWidth, int posterHeight, int ceiling, int copy, int poster) {
  int copyWidth = 0, copyHeight = 0;
  CopySize(info.m_nWidth, info.m_nHeight, &copyWidth, &copyHeight);
  const QString copyChain =
      QStringLiteral("scale=%1:%2:flags=bilinear,setsar=1,format=yuv420p").arg(copyWidth).arg(copyHeight);
  QStringList arguments = Input(info, source);
  // The source is decoded once and split, so one run makes both the copy and the poster.
  arguments << QStringLiteral("-filter_complex")
            << PictureInput(info) + QStringLiteral("split=2[main][first];[main]") + copyChain +
                   QStringLiteral("[copy];[first]") +
                   PosterChain(window.m_dStart, window.m_dLength, posterWidth, posterHeight) +
                   QStringLiteral("[poster]");
  arguments << QStringLiteral("-map") << QStringLiteral("[copy]");
  // With -map given, ffmpeg adds no streams by itself, so a source without sound gives a copy
  // without sound.
  if (info.m_nAudio >= 0) arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(info.m_nAudio);
  // The copy's URL closes the first output, so PosterOutput must follow it for its options to
  // reach only the poster. -t likewise limits the copy alone; the poster is bounded by its trim
  // and single frame.
  arguments << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-c:v") << QStringLiteral("libvpx")
            << QStringLiteral("-deadline") << QStringLiteral("realtime") << QStringLiteral("-cpu-used")
            << QStringLiteral("16") << QStringLiteral("-crf") << QStringLiteral("10") << QStringLiteral("-b:v")
            << QStringLiteral("1500k") << Opus(96) << QStringLiteral("-t") << QString::number(ceiling)
            << QStringLiteral("-f") << QStringLiteral("webm") << FdUrl(copy) << PosterOutput(poster);
  return arguments;
}
