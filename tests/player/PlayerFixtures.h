#pragma once

#include <QByteArray>
#include <QStringList>

#include "player/MediaProbe.h"
#include "player/PlayerTools.h"

// Media made on the spot by ffmpeg's test sources, and MIDI files written
// byte by byte, so the tests carry no binary fixtures.
class CPlayerFixtures {
 public:
  // Missing packages for the message of a skipped test; empty when all are there.
  static QString Missing();
  // Runs ffmpeg with these arguments before the output path; true on success.
  static bool MakeClip(const QByteArray& path, const QStringList& arguments);
  // Two seconds of the picture and tone test sources in the given codecs.
  static QStringList Clip(const QString& video, const QString& audio, const QString& size = QStringLiteral("320x240"));
  // A two-track file: tempo 120 for two beats, then 60 for two: three seconds.
  static QByteArray ThreeSecondMidi();
  // A picture's pixel size by ffprobe; false when it cannot be read.
  static bool ImageSize(const QByteArray& path, int* width, int* height);
  // Removes what a folder holds by the names' bytes: the temporary folder's
  // own clean-up goes by decoded names and misses names that are not UTF-8.
  static void RemoveFiles(const QByteArray& folder);
  // A sound's integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's
  // EBU R128 meter; false when it cannot be measured.
  static bool Loudness(const QByteArray& path, double* integrated, double* truePeak);
  // A picture's mean brightness, 0 to 255; -1 when it cannot be read.
  static double MeanBrightness(const QByteArray& path);
  // ffprobe's view of a file, for checking what the maker wrote.
  static SMediaInfo Probe(const QByteArray& path);
};
