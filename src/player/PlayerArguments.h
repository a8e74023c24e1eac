#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SMediaInfo;

// The stretch of a video its poster is chosen from.
struct SPosterWindow {
  double m_dStart = 0;
  double m_dLength = 2.0;
};

// ffmpeg's argument chains for players' files. Every tool reads and writes
// through descriptors it inherits, named as /dev/fd/N, and only through the
// file protocol and the demuxers a probe allows.
class CPlayerArguments {
 public:
  static QString FdUrl(int fd);
  // Reading the file open at `fd` as `info` found it, with the closing
  // report on standard output telling what was written and how long it
  // plays.
  static QStringList Input(const SMediaInfo& info, int fd);
  static QStringList Opus(int bitRate);
  // A sound's copy into `part` as `suffix`: Ogg Opus, or for "mp3" and
  // "wav" the sound copied unchanged. At most `ceiling` seconds.
  static QStringList SoundCopy(const SMediaInfo& info, int source, const QByteArray& suffix, int ceiling, int part);

  // A video's copy is no larger than 1280 by 720, turned to match the
  // picture, each side even.
  static void CopySize(int width, int height, int* copyWidth, int* copyHeight);
  // A stretch a third of the way in, past the black of a title's fade-in,
  // and for a clip as short as a few seconds its middle.
  static SPosterWindow PosterWindow(double duration);
  // The poster alone, read from near `start`, seeking where the container
  // allows, so its cost does not grow with the file's length; `width` by
  // `height`.
  static QStringList Poster(const SMediaInfo& info, int source, double start, double length, int width, int height,
                            int poster);
  // The copy into `copy` and its poster into `poster`, in one reading.
  static QStringList VideoCopy(const SMediaInfo& info, int source, const SPosterWindow& window, int posterWidth,
                               int posterHeight, int ceiling, int copy, int poster);

  // The frames the poster is chosen among.
  static constexpr int kPosterFrames = 25;
};
