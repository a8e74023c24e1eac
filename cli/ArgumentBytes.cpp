#include "ArgumentBytes.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(const QString& text, qsizetype index) {
  const QChar c = text.at(index);
  return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF &&
         (index == 0 || !text.at(index - 1).isHighSurrogate());
}

}  // namespace

QString CArgumentBytes::Decode(const QByteArray& bytes) {
  iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return QString::fromUtf8(bytes);
  }
  // The converted characters are thrown away: iconv only tells where the
  // valid stretches end, and those are decoded by Qt.
  std::vector<char> sink(static_cast<size_t>(bytes.size()) * 4 + 4);
  QString text;
  const char* const begin = bytes.constData();
  const char* start = begin;
  const char* const end = begin + bytes.size();
  while (start < end) {
    char* in = const_cast<char*>(start);
    size_t inLeft = static_cast<size_t>(end - start);
    char* out = sink.data();
    size_t outLeft = sink.size();
    const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    text += QString::fromUtf8(start, in - start);
    if (result != static_cast<size_t>(-1)) {
      break;
    }
    if (errno != EILSEQ && errno != EINVAL) {
      text += QString::fromUtf8(in, end - in);
      break;
    }
    // EILSEQ or EINVAL: `in` stands on a byte that begins no valid sequence.
    text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(*in)));
    start = in + 1;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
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
