/*
 * Turns argument bytes into QString and back. Decode converts each stretch of valid UTF-8 in one
 * go and puts one escape unit, 0xDC00 plus the byte, for each byte between them. Encode looks for
 * those units with IsEscape and turns the text between them back into UTF-8.
 */
#include "ArgumentBytes.h"

#include <QStringDecoder>

#include "platform/CodePage.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// A low surrogate after a high one is half of a real character: U+1F480 is D83D DC80, and without
// the second test Encode would tear it apart.
bool IsEscape(const QString& text, qsizetype index) {
  const QChar c = text.at(index);
  return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF &&
         (index == 0 || !text.at(index - 1).isHighSurrogate());
}

// A byte-order mark is a character of the name like any other; fromUtf8
// would drop one at the start of each stretch.
QString FromUtf8(const char* bytes, qsizetype length) {
  // Stateless makes a sequence cut off at the end come out as U+FFFD instead of being held back
  // for a next call.
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(bytes, length));
}

}  // namespace

QString CArgumentBytes::Utf8Text(const QByteArray& bytes) { return FromUtf8(bytes.constData(), bytes.size()); }

QString CArgumentBytes::Decode(const QByteArray& bytes) {
  QString text;
  const char* const end = bytes.constData() + bytes.size();
  const char* runStart = bytes.constData();
  const char* p = runStart;
  while (p < end) {
    const int length = Utf8SequenceLength(p, end - p);
    if (length > 0) {
      p += length;
      continue;
    }
    text += FromUtf8(runStart, p - runStart);
    // The cast to unsigned char keeps a byte such as 0xFF from turning negative; it becomes
    // U+DCFF.
    text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(*p)));
    runStart = ++p;
  }
  text += FromUtf8(runStart, end - runStart);
  return text;
}

QByteArray CArgumentBytes::Encode(const QString& text) {
  QByteArray bytes;
  qsizetype runStart = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsEscape(text, i)) {
      bytes += text.mid(runStart, i - runStart).toUtf8();
      bytes += static_cast<char>(text.at(i).unicode() - kEscapeBase);
      runStart = i + 1;
    }
  }
  bytes += text.mid(runStart).toUtf8();
  return bytes;
}
