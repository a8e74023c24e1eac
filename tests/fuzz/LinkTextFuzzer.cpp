#include <iconv.h>

#include <QByteArray>
#include <QString>

#include "FuzzCheck.h"
#include "page/LinkText.h"
#include "platform/CodePage.h"

namespace {

constexpr ECodePage kCodePage = ECodePage::PEMTAR_FUZZ_CODEPAGE;

// The page's bytes as a browser decodes them, before any entity is read.
QString DecodePage(const QByteArray& bytes) {
  if (kCodePage == ECodePage::Utf8) return QString::fromUtf8(bytes);
  static const iconv_t converter = iconv_open("UTF-8", "CP932");
  QByteArray utf8(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char* out = utf8.data();
  size_t outLeft = static_cast<size_t>(utf8.size());
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  FUZZ_CHECK(iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0);
  utf8.resize(utf8.size() - static_cast<qsizetype>(outLeft));
  return QString::fromUtf8(utf8);
}

// Reads the four entities and decimal character references, checking that
// every "&" starts one and that no reference names what HTML would read as
// another character.
QString ReadEntities(const QString& text, bool bReferences) {
  static const struct {
    const char* m_entity;
    char m_character;
  } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  QString read;
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] != QLatin1Char('&')) {
      read += text[i++];
      continue;
    }
    bool bFound = false;
    for (const auto& entity : kEntities) {
      const QLatin1String name(entity.m_entity);
      if (QStringView(text).mid(i).startsWith(name)) {
        read += QLatin1Char(entity.m_character);
        i += name.size();
        bFound = true;
        break;
      }
    }
    if (bFound) continue;
    FUZZ_CHECK(bReferences && QStringView(text).mid(i).startsWith(QLatin1String("&#")));
    const qsizetype end = text.indexOf(QLatin1Char(';'), i);
    FUZZ_CHECK(end > i + 2);
    bool ok = false;
    const uint codePoint = QStringView(text).mid(i + 2, end - i - 2).toUInt(&ok, 10);
    FUZZ_CHECK(ok && codePoint > 0 && codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF));
    FUZZ_CHECK(!(codePoint >= 0x80 && codePoint <= 0x9F));
    const char32_t character = codePoint;
    read += QString::fromUcs4(&character, 1);
    i = end + 1;
  }
  return read;
}

bool IsHex(QChar c) { return c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F')); }

void CheckLink(const QByteArray& input) {
  CPageEncoder encoder(kCodePage);
  QByteArray page;
  AppendLinkForPage(input.constData(), input.size(), encoder, &page);
  FUZZ_CHECK(page.size() <= 6 * input.size() + 2);
  const QString decoded = DecodePage(page);
  for (qsizetype i = 0; i < decoded.size(); ++i) {
    const char16_t c = decoded[i].unicode();
    // Each of these would end the attribute, cut the path or be dropped or
    // read as another character by the browser.
    FUZZ_CHECK(c >= 0x20 && c != 0x7F && c != '"' && c != '<' && c != '>' && c != '#' && c != '?' && c != '\\');
    FUZZ_CHECK(kCodePage == ECodePage::Utf8 || !(c >= 0x80 && c <= 0x9F));
    if (c == '%') FUZZ_CHECK(i + 2 < decoded.size() && IsHex(decoded[i + 1]) && IsHex(decoded[i + 2]));
  }
  FUZZ_CHECK(!decoded.startsWith(QLatin1Char(' ')) && !decoded.endsWith(QLatin1Char(' ')));
  // The browser's percent-decoding gives back the name's very bytes, behind
  // "./" when the first segment could be read as a scheme.
  const qsizetype slash = input.indexOf('/');
  const bool bDotSlash = input.left(slash < 0 ? input.size() : slash).contains(':');
  const QByteArray expected = bDotSlash ? "./" + input : input;
  FUZZ_CHECK(QByteArray::fromPercentEncoding(ReadEntities(decoded, false).toUtf8()) == expected);
  // A folder's part made once and each name added after it give the whole
  // link's text, wherever the folder's part ends.
  for (qsizetype at = input.indexOf('/'); at >= 0; at = input.indexOf('/', at + 1)) {
    QByteArray split;
    AppendLinkForPage(input.constData(), at + 1, encoder, &split);
    AppendLinkTailForPage(input.constData() + at + 1, input.size() - at - 1, encoder, &split);
    FUZZ_CHECK(split == page);
  }
}

void CheckText(const QByteArray& input) {
  CPageEncoder encoder(kCodePage);
  QByteArray page;
  AppendTextForPage(input.constData(), input.size(), encoder, &page);
  FUZZ_CHECK(page.size() <= 8 * input.size());
  const QString decoded = DecodePage(page);
  FUZZ_CHECK(!decoded.contains(QLatin1Char('<')) && !decoded.contains(QLatin1Char('>')) &&
             !decoded.contains(QLatin1Char('"')));
  const QString shown = ReadEntities(decoded, true);
  const QString text = QString::fromUtf8(input);
  if (text.toUtf8() != input) return;  // not UTF-8: what is shown for it is a guess
  QString expected = text;
  if (kCodePage == ECodePage::Cp932) {
    for (QChar& c : expected) {
      if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) c = QChar(0xFFFD);
    }
  }
  FUZZ_CHECK(shown == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  CheckLink(input);
  CheckText(input);
  return 0;
}
