/*
 * Assembles JPEG streams from marker segments, with runs of zero bytes as the coded data. Each
 * Huffman table holds one symbol coded as the bit 0, so zero bytes are valid data and a few of
 * them stand for a great many blocks. The small builders each return one whole segment, and the
 * two public functions join them in the order a decoder needs, with every table ahead of the scan
 * that uses it.
 */
#include "JpegBombs.h"

namespace {

void Word(QByteArray& out, int value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xff);
}

void Segment(QByteArray& out, int marker, const QByteArray& body) {
  out += '\xff';
  out += static_cast<char>(marker);
  // The length field counts its own two bytes but not the marker.
  Word(out, body.size() + 2);
  out += body;
}

QByteArray Frame(int marker, int width, int height, int components) {
  QByteArray body;
  body += '\x08';
  Word(body, height);
  Word(body, width);
  body += static_cast<char>(components);
  for (int i = 1; i <= components; ++i) {
    body += static_cast<char>(i);
    body += '\x11';
    body += '\x00';
  }
  QByteArray out;
  Segment(out, marker, body);
  return out;
}

QByteArray Scan(int components, int first, int last) {
  QByteArray body;
  body += static_cast<char>(components);
  for (int i = 1; i <= components; ++i) {
    body += static_cast<char>(i);
    body += '\x00';
  }
  body += static_cast<char>(first);
  body += static_cast<char>(last);
  body += '\x00';
  QByteArray out;
  Segment(out, 0xDA, body);
  return out;
}

// One table of one symbol, coded as the single bit 0.
QByteArray OneSymbolTable(int tableClass, char symbol) {
  QByteArray body;
  body += static_cast<char>(tableClass << 4);
  body += '\x01';
  body += QByteArray(15, '\0');
  body += symbol;
  QByteArray out;
  Segment(out, 0xC4, body);
  return out;
}

QByteArray Quantization() {
  QByteArray out;
  Segment(out, 0xDB, '\x00' + QByteArray(64, '\x01'));
  return out;
}

}  // namespace

QByteArray JpegHeader(int width, int height, int components, bool bProgressive) {
  QByteArray out("\xff\xd8", 2);
  out += Quantization();
  out += Frame(bProgressive ? 0xC2 : 0xC0, width, height, components);
  out += OneSymbolTable(0, '\x00');
  out += OneSymbolTable(1, '\x00');
  out += Scan(components, 0, bProgressive ? 0 : 63);
  out += QByteArray(64, '\0');
  out += "\xff\xd9";
  return out;
}

QByteArray EmptyScans(int width, int height, int scans) {
  const int blocks = width / 8 * (height / 8);
  QByteArray out("\xff\xd8", 2);
  out += Quantization();
  out += Frame(0xC2, width, height, 1);
  // DC: every block's difference is 0, one bit each.
  out += OneSymbolTable(0, '\x00');
  out += Scan(1, 0, 0);
  // One bit a block: 128 by 128 pixels are 256 blocks, so 32 bytes. Sides that are multiples of
  // 128 keep these divisions exact.
  out += QByteArray(blocks / 8, '\0');
  // AC: one symbol, EOB14, whose 14 extra bits of 0 end the band in 16384
  // blocks at once; 15 bits of 0 each.
  out += OneSymbolTable(1, '\xe0');
  // Both divisions round up, so the last blocks are covered too: 2048 by 1280 pixels are 40960
  // blocks, which take 3 runs, 45 bits and so 6 bytes.
  const int runs = (blocks + 16383) / 16384;
  const QByteArray data((runs * 15 + 7) / 8, '\0');
  for (int i = 0; i < scans; ++i) out += Scan(1, 1, 63) + data;
  out += "\xff\xd9";
  return out;
}
