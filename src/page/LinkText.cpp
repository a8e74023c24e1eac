#include "page/LinkText.h"

namespace {

bool NeedsPercent(unsigned char byte) {
  return byte == '%' || byte == '#' || byte == '?' || byte < 0x20 || byte == 0x7F;
}

}  // namespace

QByteArray LinkForPage(const QByteArray& link) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray safe;
  safe.reserve(link.size() + 8);
  // A first segment such as "img-09:10:10.jpg" would be read as a scheme.
  const int slash = link.indexOf('/');
  const int colon = link.indexOf(':');
  if (colon >= 0 && (slash < 0 || colon < slash)) safe.append("./");
  for (const char c : link) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (NeedsPercent(byte)) {
      safe.append('%');
      safe.append(kHex[byte >> 4]);
      safe.append(kHex[byte & 0x0F]);
    } else {
      safe.append(c);
    }
  }
  return EscapeHtml(safe);
}

QByteArray EscapeHtml(const QByteArray& text) {
  QByteArray escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped.append("&amp;"); break;
      case '<': escaped.append("&lt;"); break;
      case '>': escaped.append("&gt;"); break;
      case '"': escaped.append("&quot;"); break;
      default: escaped.append(c); break;
    }
  }
  return escaped;
}
