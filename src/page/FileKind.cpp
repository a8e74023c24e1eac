#include "page/FileKind.h"

#include <string_view>

#include "page/PathTools.h"

namespace {

struct SKindRow {
  std::string_view m_extension;
  EFileKind m_kind;
};

// Compared top to bottom; the first equal text decides.
const SKindRow kKinds[] = {
    {"jpeg", EFileKind::Image}, {"jpg", EFileKind::Image},  {"bmp", EFileKind::Image},  {"gif", EFileKind::Image},
    {"wav", EFileKind::Sound},  {"wave", EFileKind::Sound}, {"mp3", EFileKind::Sound},  {"mid", EFileKind::Sound},
    {"midi", EFileKind::Sound}, {"mpg", EFileKind::Video},  {"mpeg", EFileKind::Video}, {"avi", EFileKind::Video},
    {"mov", EFileKind::Video},  {"move", EFileKind::Video},
};

}  // namespace

EFileKind KindOfExtension(const QByteArray& lowerExtension) {
  const std::string_view extension(lowerExtension.constData(), static_cast<size_t>(lowerExtension.size()));
  for (const SKindRow& row : kKinds) {
    if (extension == row.m_extension) return row.m_kind;
  }
  return EFileKind::Other;
}

// Lower-cased on the stack; only a long extension, which is of no kind, is
// copied. A copy of every name, extension and lower-cased extension was a
// tenth of the page's build.
EFileKind KindOfPath(const QByteArray& path) {
  const QByteArray extension = CPathTools::ExtensionIn(path);
  char lower[8];
  if (extension.size() > static_cast<qsizetype>(sizeof lower)) return KindOfExtension(extension.toLower());
  for (qsizetype i = 0; i < extension.size(); ++i) {
    const char byte = extension.at(i);
    lower[i] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : byte;
  }
  return KindOfExtension(QByteArray::fromRawData(lower, extension.size()));
}
