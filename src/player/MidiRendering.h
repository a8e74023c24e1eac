#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A MIDI file's player: the synthesizer renders it to WAV, ffmpeg measures
// the rendering's loudness, then encodes it to Ogg Opus brought to the
// loudness of ordinary music. The synthesizer plays far quieter than
// recorded music, so the first pass measures the whole piece and the second
// can move it by one gain where its peaks allow.
class CMidiRendering {
 public:
  // The synthesizer reads the file through the descriptor that was checked,
  // not by a name that could since point elsewhere. It reads no commands
  // file (-f), and renders to a file with no audio or MIDI driver.
  static QStringList Render(const QString& soundFont, int rendered, int source);
  // The first pass over the rendering open at `rendered`, `seconds` long;
  // its report is on standard error.
  static QStringList Measure(int rendered, double seconds);
  // The first pass's measures, as the second pass's options; empty when its
  // report is not there, as for a piece of silence.
  static QString MeasuredLoudness(const QByteArray& errors);
  // The second pass into `part`; a piece with no measures is encoded as it
  // is.
  static QStringList Encode(int rendered, double seconds, const QString& measured, int part);
};
