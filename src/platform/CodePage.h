#pragma once

#include <QByteArray>
#include <QString>
#include <unordered_map>

enum class ECodePage { Cp932, Utf8 };

// "cp932" (also "shift_jis", "sjis") or "utf-8" ("utf8"), in any case.
bool CodePageFromName(const QString& name, ECodePage* codePage);
// PEMTAR_CODEPAGE when it names a code page, otherwise CP932.
ECodePage CodePageFromEnvironment();

// Length of the well-formed UTF-8 sequence at the start of `bytes`, which
// holds `length` bytes, at least one; 0 when the bytes there are not one
// (overlong forms, surrogates, values above U+10FFFF and a cut-off sequence
// included). The code point is stored when asked for.
int Utf8SequenceLength(const char* bytes, qsizetype length, char32_t* codePoint = nullptr);

// Where converted text stands in the page, which decides what becomes of
// what the code page cannot carry.
enum class EPageText {
  // A link: bytes that are not valid UTF-8, and the UTF-8 bytes of each
  // character the code page cannot hold, become %XX, which a browser reads
  // back as those very bytes whatever the page's code page.
  Link,
  // Text shown: a character the code page cannot hold becomes a decimal
  // character reference, and bytes that are not valid UTF-8 become U+FFFD.
  Shown
};

// Converts UTF-8 into the page's code page.
class CPageEncoder {
 public:
  explicit CPageEncoder(ECodePage codePage);
  ~CPageEncoder();
  CPageEncoder(const CPageEncoder&) = delete;
  CPageEncoder& operator=(const CPageEncoder&) = delete;

  ECodePage CodePage() const { return m_codePage; }
  // Appends the converted text to `out`.
  void Append(const QByteArray& utf8, EPageText place, QByteArray* out);
  void Append(const char* utf8, qsizetype length, EPageText place, QByteArray* out);
  QByteArray Convert(const QByteArray& utf8, EPageText place);

 private:
  void AppendCharacter(const char* bytes, int length, char32_t codePoint, EPageText place, QByteArray* out);

  // A character's bytes in the code page; no bytes where it becomes a
  // character reference.
  struct SConverted {
    char m_bytes[8];
    unsigned char m_length;
  };

  ECodePage m_codePage;
  void* m_toPage = nullptr;    // iconv_t, UTF-8 to the code page
  void* m_fromPage = nullptr;  // iconv_t, back, to refuse one-way mappings
  // Names repeat the same few characters; each is converted once.
  std::unordered_map<char32_t, SConverted> m_converted;
};
