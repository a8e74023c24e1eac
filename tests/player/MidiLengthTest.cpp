/*
 * Builds small MIDI files from hex and checks the length CMidiLength::Seconds gives them, or that
 * it refuses them with a negative number.
 */
#include <gtest/gtest.h>

#include "PlayerFixtures.h"
#include "player/MidiLength.h"

namespace {

QByteArray Track(const QByteArray& hexEvents) {
  const QByteArray events = QByteArray::fromHex(hexEvents);
  // A chunk's length is four bytes, highest first; each cast to char keeps the low eight bits of
  // the shifted value.
  const quint32 length = events.size();
  return QByteArray("MTrk") + char(length >> 24) + char(length >> 16) + char(length >> 8) + char(length) + events;
}

QByteArray Header(const char* formatTracksDivision) {
  return QByteArray("MThd") + QByteArray::fromHex(QByteArray("00000006") + formatTracksDivision);
}

struct SMidiRow {
  const char* m_name;
  QByteArray m_file;
  double m_seconds;  // negative: refused
};

TEST(MidiLengthTest, FollowsTempoAndRefusesDamage) {
  const QByteArray three = CPlayerFixtures::ThreeSecondMidi();
  // With no tempo event a beat lasts half a second. The division 01E0 is 480 ticks a beat and the
  // delta 8740 is 7 x 128 + 64 = 960 ticks, so two beats make 1.0. In E728 the high byte is -25
  // and the low one 40, giving 1000 ticks a second, and 8768 is 1000 ticks.
  const SMidiRow rows[] = {
      {"two tracks, two tempos", three, 3.0},
      {"default tempo", Header("0000000101E0") + Track("00903C6487403C0000FF2F00"), 1.0},
      {"frames of 25 a second, 40 ticks each",
       Header("00000001E728") + Track("00903C64"
                                      "8768803C00"
                                      "00FF2F00"),
       1.0},
      {"system exclusive skipped",
       Header("0000000101E0") + Track("00F003010203"
                                      "8740903C64"
                                      "00FF2F00"),
       1.0},
      {"no end event", Header("0000000101E0") + Track("8740903C64"), 1.0},
      {"cut short", three.left(three.size() - 4), -1},
      {"data before any status", Header("0000000101E0") + Track("003C64"), -1},
      {"quantity of five bytes", Header("0000000101E0") + Track("FFFFFFFF7F903C64"), -1},
      {"no track", Header("0000000101E0"), -1},
      {"format 3", Header("0003000101E0") + Track("00FF2F00"), -1},
      {"not MIDI", QByteArray("RIFF\0\0\0\0WAVE", 12), -1},
  };
  for (const SMidiRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const double seconds = CMidiLength::Seconds(row.m_file);
    if (row.m_seconds < 0) {
      EXPECT_LT(seconds, 0);
    } else {
      EXPECT_NEAR(seconds, row.m_seconds, 1e-9);
    }
  }
}

}  // namespace
