#include "page/LinkText.h"

#include <cstring>

#include "platform/CodePage.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

// A browser reads a raw "\" in a link as "/", which would split a name.
constexpr bool NeedsPercent(unsigned char byte) {
  return byte == '%' || byte == '#' || byte == '?' || byte == '\\' || byte < 0x20 || byte == 0x7F;
}

// Appends the entity for an HTML special byte; false for any other byte.
bool AppendEntity(char byte, QByteArray* page) {
  switch (byte) {
    case '&': page->append("&amp;", 5); return true;
    case '<': page->append("&lt;", 4); return true;
    case '>': page->append("&gt;", 4); return true;
    case '"': page->append("&quot;", 6); return true;
    default: return false;
  }
}

// The bytes that end a run of plain ASCII, looked up in one step per byte:
// non-ASCII, the HTML specials, and in a link the bytes written as %XX.
struct SRunEnds {
  constexpr SRunEnds(bool bLink, bool bEntities) : m_bEnds() {
    for (int byte = 0; byte < 256; ++byte) {
      m_bEnds[byte] = byte >= 0x80 ||
                      (bEntities && (byte == '&' || byte == '<' || byte == '>' || byte == '"')) ||
                      (bLink && NeedsPercent(static_cast<unsigned char>(byte)));
    }
  }
  bool m_bEnds[256];
};

constexpr SRunEnds kLinkRunEnds(true, true);
constexpr SRunEnds kTextRunEnds(false, true);
constexpr SRunEnds kScriptLinkRunEnds(true, false);

// Walks the text in runs: plain ASCII is copied in one piece, special bytes
// are replaced, and each run of non-ASCII bytes goes to the encoder whole,
// so multibyte characters stay together.
template <bool kLink, bool kEntities = true>
void AppendForPage(const char* text, qsizetype length, CPageEncoder& encoder, QByteArray* page) {
  const bool(&ends)[256] =
      !kEntities ? kScriptLinkRunEnds.m_bEnds : kLink ? kLinkRunEnds.m_bEnds : kTextRunEnds.m_bEnds;
  const char* const end = text + length;
  const char* p = text;
  while (p < end) {
    const char* run = p;
    while (run < end && !ends[static_cast<unsigned char>(*run)]) ++run;
    if (run != p) page->append(p, run - p);
    if (run == end) break;
    const unsigned char byte = static_cast<unsigned char>(*run);
    if (byte >= 0x80) {
      const char* wide = run;
      while (wide < end && static_cast<unsigned char>(*wide) >= 0x80) ++wide;
      encoder.Append(run, wide - run, kLink ? EPageText::Link : EPageText::Shown, page);
      p = wide;
      continue;
    }
    if (!AppendEntity(*run, page)) {
      const char percent[3] = {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
      page->append(percent, 3);
    }
    p = run + 1;
  }
}

}  // namespace

namespace {

template <bool kEntities>
void AppendLink(const char* link, qsizetype length, CPageEncoder& encoder, QByteArray* page) {
  const void* slash = memchr(link, '/', static_cast<size_t>(length));
  const qsizetype firstSegment = slash ? static_cast<const char*>(slash) - link : length;
  if (memchr(link, ':', static_cast<size_t>(firstSegment))) page->append("./", 2);
  // A browser strips spaces from both ends of a link; written as %20, the
  // first and the last stay part of the name, and those inside are kept.
  const bool leadingSpace = length > 0 && link[0] == ' ';
  const bool trailingSpace = length > (leadingSpace ? 1 : 0) && link[length - 1] == ' ';
  if (leadingSpace) page->append("%20", 3);
  const qsizetype start = leadingSpace ? 1 : 0;
  const qsizetype end = trailingSpace ? length - 1 : length;
  AppendForPage<true, kEntities>(link + start, end - start, encoder, page);
  if (trailingSpace) page->append("%20", 3);
}

}  // namespace

void AppendLinkForPage(const char* link, qsizetype length, CPageEncoder& encoder, QByteArray* page) {
  AppendLink<true>(link, length, encoder, page);
}

void AppendLinkTailForPage(const char* tail, qsizetype length, CPageEncoder& encoder, QByteArray* page) {
  const bool trailingSpace = length > 0 && tail[length - 1] == ' ';
  AppendForPage<true>(tail, trailingSpace ? length - 1 : length, encoder, page);
  if (trailingSpace) page->append("%20", 3);
}

void AppendLinkForScript(const char* link, qsizetype length, CPageEncoder& encoder, QByteArray* out) {
  AppendLink<false>(link, length, encoder, out);
}

void AppendTextForPage(const char* text, qsizetype length, CPageEncoder& encoder, QByteArray* page) {
  AppendForPage<false>(text, length, encoder, page);
}
