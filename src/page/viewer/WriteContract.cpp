// Writes the data file's contract for the viewer: a script module of named
// fields, and the style rules of the kinds' colours. Run by the build, which
// joins them into the viewer's script and style sheet.
#include <cstdio>
#include <string>

#include "page/ViewerContract.h"

namespace {

using namespace ViewerContract;

template <size_t N>
std::string Places(const char* const (&names)[N]) {
  std::string text = "{ ";
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
    text += ": " + std::to_string(i);
  }
  return text + " }";
}

std::string Script() {
  std::string text =
      "  // The data file's fields, written by the build from the program's own\n"
      "  // definition of them.\n";
  text += "  var kEntry = " + Places(kEntryNames) + ";\n";
  text += "  var kExtra = { ";
  for (size_t i = 0; i < std::size(kExtras); ++i) {
    if (i > 0) text += ", ";
    text += std::string(kExtras[i].m_name) + ": '" + kExtras[i].m_key + "'";
  }
  text += " };\n";
  text += "  var kThumbnail = " + Places(kThumbnailNames) + ";\n";
  text += "  var kVideo = " + Places(kVideoNames) + ";\n";
  text += "  var kPixels = " + Places(kPixelsNames) + ";\n";
  text += "  var kPage = " + Places(kPageNames) + ";\n";
  text += "  var kDay = " + Places(kDayNames) + ";\n";
  text += "  var kDetail = " + Places(kDetailNames) + ";\n";
  text += "  var kText = " + Places(kTextNames) + ";\n";
  const char* kindNames[std::size(kKinds)];
  std::string colours = "[";
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    kindNames[i] = kKinds[i].m_name;
    if (i > 0) colours += ", ";
    colours += std::string("'") + kKinds[i].m_colour + "'";
  }
  text += "  var kKind = " + Places(kindNames) + ";\n";
  text += "  var kColours = " + colours + "];\n";
  return text;
}

// Each kind's table is framed in a colour that stands out from the
// background, light or dark; in a dark theme the frame stands in for the
// fill.
std::string StyleSheet() {
  const auto frames = [](const char* SKind::*colour) {
    std::string rules;
    for (const SKind& kind : kKinds)
      rules += std::string("table[bgcolor=\"") + kind.m_colour + "\"] { border-color: " + kind.*colour + "; }\n";
    return rules;
  };
  return "\ntable[bgcolor] { border: 3px solid; }\n" + frames(&SKind::m_onLight) +
         "@media (prefers-color-scheme: dark) {\n" + frames(&SKind::m_onDark) + "}\n";
}

bool Write(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  const bool bWritten = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && bWritten;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCRIPT STYLE-SHEET\n", argv[0]);
    return 2;
  }
  if (!Write(argv[1], Script()) || !Write(argv[2], StyleSheet())) {
    std::perror("writing the viewer's contract");
    return 1;
  }
  return 0;
}
