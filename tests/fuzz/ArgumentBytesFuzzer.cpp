#include <QByteArray>
#include <QString>

#include "ArgumentBytes.h"
#include "FuzzCheck.h"

// Any bytes come back whole through the text, the text comes back whole
// through the bytes, and valid UTF-8 reads as itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = CArgumentBytes::Decode(bytes);
  FUZZ_CHECK(CArgumentBytes::Encode(text) == bytes);
  FUZZ_CHECK(CArgumentBytes::Decode(CArgumentBytes::Encode(text)) == text);
  const QString utf8 = CArgumentBytes::Utf8Text(bytes);
  if (utf8.toUtf8() == bytes) FUZZ_CHECK(text == utf8);
  for (const QChar c : utf8) FUZZ_CHECK(!(c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) || c.isLowSurrogate());
  return 0;
}
