#include "platform/CodePage.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t AsConverter(void* handle) { return static_cast<iconv_t>(handle); }

// Converts one whole character; false when the converter cannot take all of
// it. No character of either code page needs more than 8 bytes.
bool ConvertCharacter(void* converter, const char* bytes, size_t length, char (&out)[8], size_t* outLength) {
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  char* outPtr = out;
  size_t outLeft = sizeof out;
  iconv(AsConverter(converter), nullptr, nullptr, nullptr, nullptr);
  if (iconv(AsConverter(converter), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return false;
  }
  *outLength = sizeof out - outLeft;
  return true;
}

void AppendCharacterReference(char32_t codePoint, QByteArray* out) {
  out->append("&#");
  out->append(QByteArray::number(static_cast<uint>(codePoint)));
  out->append(';');
}

const char kReplacement[] = "\xEF\xBF\xBD";
const char32_t kReplacementCodePoint = 0xFFFD;

void AppendPercent(unsigned char byte, QByteArray* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->append('%');
  out->append(kHex[byte >> 4]);
  out->append(kHex[byte & 0x0F]);
}

}  // namespace

int Utf8SequenceLength(const char* bytes, qsizetype length, char32_t* codePoint) {
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned char lead = p[0];
  int sequenceLength;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    if (codePoint) *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    sequenceLength = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    sequenceLength = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    sequenceLength = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (length < sequenceLength) return 0;
  for (int i = 1; i < sequenceLength; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (codePoint) *codePoint = value;
  return sequenceLength;
}

bool CodePageFromName(const QString& name, ECodePage* codePage) {
  const QString key = name.trimmed().toLower();
  if (key == QLatin1String("cp932") || key == QLatin1String("shift_jis") ||
      key == QLatin1String("sjis") || key == QLatin1String("windows-31j")) {
    *codePage = ECodePage::Cp932;
    return true;
  }
  if (key == QLatin1String("utf-8") || key == QLatin1String("utf8")) {
    *codePage = ECodePage::Utf8;
    return true;
  }
  return false;
}

ECodePage CodePageFromEnvironment() {
  ECodePage codePage = ECodePage::Cp932;
  const QString name = qEnvironmentVariable("PEMTAR_CODEPAGE");
  if (!name.isEmpty()) CodePageFromName(name, &codePage);
  return codePage;
}

CPageEncoder::CPageEncoder(ECodePage codePage) : m_codePage(codePage) {
  if (m_codePage == ECodePage::Cp932) {
    m_toPage = iconv_open("CP932", "UTF-8");
    m_fromPage = iconv_open("UTF-8", "CP932");
    // Without a converter every non-ASCII character still reaches the page,
    // as a character reference, so nothing is lost.
    if (AsConverter(m_toPage) == kNoConverter) m_toPage = nullptr;
    if (AsConverter(m_fromPage) == kNoConverter) m_fromPage = nullptr;
  }
}

CPageEncoder::~CPageEncoder() {
  if (m_toPage) iconv_close(AsConverter(m_toPage));
  if (m_fromPage) iconv_close(AsConverter(m_fromPage));
}

QByteArray CPageEncoder::Convert(const QByteArray& utf8, EPageText place) {
  QByteArray out;
  Append(utf8, place, &out);
  return out;
}

void CPageEncoder::Append(const QByteArray& utf8, EPageText place, QByteArray* out) {
  Append(utf8.constData(), utf8.size(), place, out);
}

void CPageEncoder::Append(const char* utf8, qsizetype length, EPageText place, QByteArray* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  const unsigned char* const end = p + length;
  while (p < end) {
    // Runs of ASCII are the same bytes in both code pages.
    const unsigned char* run = p;
    while (run < end && *run < 0x80) ++run;
    if (run != p) {
      out->append(reinterpret_cast<const char*>(p), run - p);
      p = run;
      continue;
    }
    char32_t codePoint = 0;
    const int sequenceLength = Utf8SequenceLength(reinterpret_cast<const char*>(p), end - p, &codePoint);
    if (sequenceLength == 0) {
      if (place == EPageText::Link) {
        AppendPercent(*p, out);
      } else {
        AppendCharacter(kReplacement, 3, kReplacementCodePoint, place, out);
      }
      ++p;
      continue;
    }
    AppendCharacter(reinterpret_cast<const char*>(p), sequenceLength, codePoint, place, out);
    p += sequenceLength;
  }
}

void CPageEncoder::AppendCharacter(const char* bytes, int length, char32_t codePoint, EPageText place,
                                   QByteArray* out) {
  if (m_codePage == ECodePage::Utf8) {
    out->append(bytes, length);
    return;
  }
  // HTML reads &#128; to &#159; as windows-1252's characters, so no
  // reference can name these; a link carries their bytes, and a name shows
  // that a character is there which the page cannot show.
  if (codePoint >= 0x80 && codePoint <= 0x9F) {
    if (place == EPageText::Link) {
      for (int i = 0; i < length; ++i) AppendPercent(static_cast<unsigned char>(bytes[i]), out);
    } else {
      AppendCharacterReference(kReplacementCodePoint, out);
    }
    return;
  }
  auto known = m_converted.find(codePoint);
  if (known == m_converted.end()) {
    // Keep the bytes only when they read back as the same character: a
    // one-way mapping would show, and link to, a different name.
    SConverted converted = {};
    char back[8];
    size_t convertedLength = 0;
    size_t backLength = 0;
    if (m_toPage && m_fromPage &&
        ConvertCharacter(m_toPage, bytes, static_cast<size_t>(length), converted.m_bytes, &convertedLength) &&
        ConvertCharacter(m_fromPage, converted.m_bytes, convertedLength, back, &backLength) &&
        backLength == static_cast<size_t>(length) && std::equal(bytes, bytes + length, back)) {
      converted.m_length = static_cast<unsigned char>(convertedLength);
    }
    known = m_converted.emplace(codePoint, converted).first;
  }
  if (known->second.m_length != 0) {
    out->append(known->second.m_bytes, known->second.m_length);
  } else if (place == EPageText::Link) {
    // A browser turns a reference in a link into UTF-8 itself, but only
    // where it reads the reference as the same character; the bytes leave
    // nothing to its reading.
    for (int i = 0; i < length; ++i) AppendPercent(static_cast<unsigned char>(bytes[i]), out);
  } else {
    AppendCharacterReference(codePoint, out);
  }
}
