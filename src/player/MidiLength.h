#pragma once

#include <QByteArray>

// Reads how long a Standard MIDI File plays, following its tempo changes.
// The synthesizer plays on for a few seconds of silence after the last
// event, so the rendering is cut to this length. Walking the whole file also
// refuses a damaged one before any synthesizer sees it.
class CMidiLength {
 public:
  // Seconds, or a negative number when the bytes are not a whole MIDI file.
  static double Seconds(const QByteArray& file);
  // The first bytes name a MIDI file, whatever the rest holds.
  static bool LooksLikeMidi(const QByteArray& start);
};
