/*
 * Walks the chunks of a MIDI file held in memory and turns its event times into seconds. Seconds
 * checks the header, gives each track chunk to WalkTrack through a reader of its own, and keeps
 * the longest tick count. Tempo changes from all tracks gather in one list, applied only once the
 * last track is read, because a tempo found in one track also times the others. A read past the
 * end of its chunk makes the whole result -1.
 */
#include "player/MidiLength.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class CByteReader {
 public:
  CByteReader(const unsigned char* data, qsizetype size) : m_data(data), m_size(size) {}
  bool AtEnd() const { return m_at >= m_size; }
  bool Byte(unsigned* value) {
    if (m_at >= m_size) return false;
    *value = m_data[m_at++];
    return true;
  }
  bool Skip(qint64 count) {
    // Compared with what is left, not added first, so a huge count cannot overflow the position.
    if (count < 0 || count > m_size - m_at) return false;
    m_at += count;
    return true;
  }
  bool Number(int bytes, quint32* value) {
    *value = 0;
    for (int i = 0; i < bytes; ++i) {
      unsigned byte;
      if (!Byte(&byte)) return false;
      *value = (*value << 8) | byte;
    }
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool Quantity(quint32* value) {
    *value = 0;
    // The bytes 0x81 0x48 give (1 << 7) | 72 = 200. A fourth byte that still has its high bit set
    // is refused.
    for (int i = 0; i < 4; ++i) {
      unsigned byte;
      if (!Byte(&byte)) return false;
      *value = (*value << 7) | (byte & 0x7F);
      if (!(byte & 0x80)) return true;
    }
    return false;
  }
  const unsigned char* Here() const { return m_data + m_at; }
  qsizetype Left() const { return m_size - m_at; }

 private:
  const unsigned char* m_data;
  qsizetype m_size;
  qsizetype m_at = 0;
};

// The track's length in ticks, with its tempo changes appended; -1 when damaged.
qint64 WalkTrack(CByteReader track, std::vector<std::pair<qint64, quint32>>* tempos) {
  qint64 ticks = 0;
  unsigned running = 0;
  while (!track.AtEnd()) {
    quint32 delta;
    unsigned status;
    if (!track.Quantity(&delta) || !track.Byte(&status)) return -1;
    ticks += delta;
    if (status == 0xFF) {
      unsigned type;
      quint32 length;
      if (!track.Byte(&type) || !track.Quantity(&length) || length > track.Left()) return -1;
      if (type == 0x51 && length == 3) {
        const unsigned char* tempo = track.Here();
        // The bytes 07 A1 20 make 500000 microseconds per quarter note.
        tempos->emplace_back(ticks, (quint32(tempo[0]) << 16) | (quint32(tempo[1]) << 8) | tempo[2]);
      }
      track.Skip(length);
      if (type == 0x2F) return ticks;
      // Running status ends here, so a data byte straight after this event is refused as damage.
      running = 0;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      quint32 length;
      if (!track.Quantity(&length) || !track.Skip(length)) return -1;
      running = 0;
      continue;
    }
    int dataBytes;
    if (status >= 0x80) {
      if (status >= 0xF0) return -1;
      running = status;
      dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
    } else {
      // After 90 3C 40, an event may be just 3E 40: 3E was read as the status, so one byte is left
      // to skip.
      if (!running) return -1;
      // The status byte was the first data byte.
      dataBytes = ((running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0) ? 0 : 1;
    }
    if (!track.Skip(dataBytes)) return -1;
  }
  // A track that ends without its end-of-track event is still played.
  return ticks;
}

}  // namespace

bool CMidiLength::LooksLikeMidi(const QByteArray& start) { return start.startsWith("MThd"); }

double CMidiLength::Seconds(const QByteArray& file) {
  CByteReader reader(reinterpret_cast<const unsigned char*>(file.constData()), file.size());
  quint32 magic, headerLength, format, trackCount, division;
  if (!reader.Number(4, &magic) || magic != 0x4D546864 || !reader.Number(4, &headerLength) || headerLength < 6 ||
      !reader.Number(2, &format) || !reader.Number(2, &trackCount) || !reader.Number(2, &division) ||
      !reader.Skip(headerLength - 6) || format > 2 || division == 0)
    return -1;

  std::vector<std::pair<qint64, quint32>> tempos;
  qint64 lastTick = 0;
  int tracks = 0;
  while (!reader.AtEnd()) {
    quint32 type, length;
    if (!reader.Number(4, &type) || !reader.Number(4, &length) || length > reader.Left()) return -1;
    // Chunks of other types are stepped over by their length.
    if (type == 0x4D54726B) {
      const qint64 ticks = WalkTrack(CByteReader(reader.Here(), length), &tempos);
      if (ticks < 0) return -1;
      lastTick = std::max(lastTick, ticks);
      ++tracks;
    }
    reader.Skip(length);
  }
  if (tracks == 0) return -1;

  // Ticks here are parts of a second, so tempo has no say: 0xE728 is 25 frames of 40 ticks, 1000
  // ticks a second.
  if (division & 0x8000) {
    const int framesPerSecond = -static_cast<signed char>(division >> 8);
    const int ticksPerFrame = division & 0xFF;
    if (framesPerSecond <= 0 || ticksPerFrame == 0) return -1;
    return double(lastTick) / (double(framesPerSecond) * ticksPerFrame);
  }
  // Stable, so of several tempos at one tick the last one read wins; the earlier ones span no
  // ticks.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  double seconds = 0;
  qint64 tick = 0;
  quint32 microsecondsPerQuarter = 500000;
  for (const auto& [at, tempo] : tempos) {
    if (at >= lastTick) break;
    // With division 480, a tempo of 250000 at tick 960 and the end at 1920, this adds 1 second and
    // the return adds 0.5.
    seconds += double(at - tick) * microsecondsPerQuarter / (1e6 * division);
    tick = at;
    microsecondsPerQuarter = tempo;
  }
  return seconds + double(lastTick - tick) * microsecondsPerQuarter / (1e6 * division);
}
