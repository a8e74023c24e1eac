#pragma once

#include <QByteArray>
#include <QString>

// Carries a command-line argument's bytes through QString unchanged. Bytes
// that are not valid UTF-8 become lone low surrogates (U+DC80 to U+DCFF),
// which no valid UTF-8 text decodes to, so Encode gives back exactly the
// bytes that Decode was given.
class CArgumentBytes {
 public:
  static QString Decode(const QByteArray& bytes);
  static QByteArray Encode(const QString& text);
  // UTF-8 as text, a leading byte-order mark kept; bytes that are not valid
  // UTF-8 become U+FFFD.
  static QString Utf8Text(const QByteArray& bytes);
};
