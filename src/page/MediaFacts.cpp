/*
 * Checks and repairs the text of media tags, one UTF-8 character at a time. IsSane and Cleaned
 * both step through the text by the lengths CharacterAt gives, and ask IsControl only about
 * well-formed characters, since it reads the later bytes without a bounds check. IsSane stops at
 * the first fault, while Cleaned turns it into a space and goes on, so its result passes IsSane.
 */
#include "page/MediaFacts.h"

namespace {

// The length of the well-formed UTF-8 character at `at`, or 0: no overlong
// forms, no surrogates, nothing past U+10FFFF.
qsizetype CharacterAt(QByteArrayView text, qsizetype at) {
  const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return 1;
  qsizetype length;
  char32_t code;
  // 0xc0 and 0xc1 could only begin overlong forms, so they fall through to the 0 below.
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
    code = first & 0x1f;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    code = first & 0x0f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (qsizetype i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  // The lead byte alone does not rule out every bad form: e0 80 80 gives code 0, below 0x800, and
  // is refused here.
  if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
      (length == 4 && (code < 0x10000 || code > 0x10ffff)))
    return 0;
  return length;
}

bool IsControl(QByteArrayView text, qsizetype at, qsizetype length) {
  const auto first = static_cast<unsigned char>(text[at]);
  if (length == 1) return first < 0x20 || first == 0x7f;
  // U+0080 to U+009F, and the line and paragraph separators.
  if (length == 2) return first == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
  return length == 3 && first == 0xe2 && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
         (static_cast<unsigned char>(text[at + 2]) == 0xa8 || static_cast<unsigned char>(text[at + 2]) == 0xa9);
}

}  // namespace

bool SMediaTags::IsSane(QByteArrayView text) {
  if (text.size() > kMostBytes) return false;
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype length = CharacterAt(text, at);
    if (length == 0 || IsControl(text, at, length)) return false;
    at += length;
  }
  return true;
}

QByteArray SMediaTags::Cleaned(QByteArrayView text) {
  QByteArray cleaned;
  cleaned.reserve(std::min<qsizetype>(text.size(), kMostBytes));
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype length = CharacterAt(text, at);
    const bool bKept = length > 0 && !IsControl(text, at, length);
    const QByteArrayView piece = bKept ? text.sliced(at, length) : QByteArrayView(" ");
    // A control character is passed over whole, but an invalid byte alone, so a good character
    // right after it is kept.
    at += bKept ? length : std::max<qsizetype>(length, 1);
    // Real spaces collapse too: "a", a tab, a space and "b" give "a b".
    if (piece == " " && (cleaned.isEmpty() || cleaned.endsWith(' '))) continue;
    // Stops rather than skips, so no shorter character further on is joined to the cut text.
    if (cleaned.size() + piece.size() > kMostBytes) break;
    cleaned += piece;
  }
  while (cleaned.endsWith(' ')) cleaned.chop(1);
  return cleaned;
}
