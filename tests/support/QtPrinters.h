#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Failure messages show Qt texts readably: page bytes with every byte outside
// printable ASCII as \xHH, so CP932 output can be compared by eye.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
  static const char kHex[] = "0123456789ABCDEF";
  *os << '"';
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      *os << c;
    } else {
      *os << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
    }
  }
  *os << '"';
}

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
