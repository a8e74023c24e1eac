#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "QtPrinters.h"
#include "page/FileKind.h"
#include "page/PathTools.h"

namespace {

struct SPathRow {
  const char* m_name;
  QByteArray m_path;
  QByteArray m_extension;
  QByteArray m_fileName;
  QByteArray m_folder;
  int m_separators;
  // Components 0 onwards; every higher index gives the empty text.
  std::vector<QByteArray> m_components;
};

// 0x95 0x5C is one Shift_JIS character whose second byte is the "\" byte.
const QByteArray kSjisBackslashChar("\x95\x5C");

// Only "/" separates: a "\" is a byte of the name it stands in.
const std::vector<SPathRow> kPathRows = {
    {"picture", "/web/photos/Beach.JPG", "JPG", "Beach.JPG", "/web/photos/", 3, {"", "web", "photos", "Beach.JPG"}},
    {"dot in a folder only", "/my.files/readme", "files/readme", "readme", "/my.files/", 2, {"", "my.files", "readme"}},
    {"last dot counts", "C:/web/a.tar.gz", "gz", "a.tar.gz", "C:/web/", 2, {"C:", "web", "a.tar.gz"}},
    {"ends in a separator", "/web/", "", "", "/web/", 2, {"", "web", ""}},
    {"bare name", "readme.txt", "txt", "", "", 0, {"readme.txt"}},
    {"only dot at position 0", ".jpg", "", "", "", 0, {".jpg"}},
    {"dot at position 1", "a.jpg", "jpg", "", "", 0, {"a.jpg"}},
    {"ends in a dot", "a.", "", "", "", 0, {"a."}},
    {"empty", "", "", "", "", 0, {}},
    {"absolute slash path",
     "/home/u/photos/Beach.JPG",
     "JPG",
     "Beach.JPG",
     "/home/u/photos/",
     4,
     {"", "home", "u", "photos", "Beach.JPG"}},
    {"dot in a slash folder", "photos/a.b/c", "b/c", "c", "photos/a.b/", 2, {"photos", "a.b", "c"}},
    {"root alone", "/", "", "", "/", 1, {"", ""}},
    {"hidden name under root", "/.jpg", "jpg", ".jpg", "/", 1, {"", ".jpg"}},
    {"backslash in a name",
     "/web/back\\slash.jpg",
     "jpg",
     "back\\slash.jpg",
     "/web/",
     2,
     {"", "web", "back\\slash.jpg"}},
    {"backslashes only", "C:\\web\\img\\a.gif", "gif", "", "", 0, {"C:\\web\\img\\a.gif"}},
    {"backslash beside slashes", "C:\\web/img\\a.gif", "gif", "img\\a.gif", "C:\\web/", 1, {"C:\\web", "img\\a.gif"}},
    {"climbing backslashes",
     "/web/..\\..\\etc.jpg",
     "jpg",
     "..\\..\\etc.jpg",
     "/web/",
     2,
     {"", "web", "..\\..\\etc.jpg"}},
    {"double-byte character ending in 0x5C",
     "/pics/" + kSjisBackslashChar + ".jpg",
     "jpg",
     kSjisBackslashChar + ".jpg",
     "/pics/",
     2,
     {"", "pics", kSjisBackslashChar + ".jpg"}},
};

TEST(PathToolsTest, TableOfPaths) {
  const CPathTools tools;
  for (const SPathRow& row : kPathRows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(tools.ExtensionOf(row.m_path), row.m_extension);
    EXPECT_EQ(tools.FileNameOf(row.m_path), row.m_fileName);
    EXPECT_EQ(CPathTools::ExtensionIn(row.m_path), row.m_extension);
    EXPECT_EQ(CPathTools::FileNameIn(row.m_path), row.m_fileName);
    EXPECT_EQ(tools.FolderOf(row.m_path), row.m_folder);
    EXPECT_EQ(tools.CountSeparators(row.m_path), row.m_separators);
    const int count = static_cast<int>(row.m_components.size());
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(tools.PathComponent(k, row.m_path), row.m_components[k]) << "component " << k;
    }
    for (int k = count; k < count + 2; ++k) {
      EXPECT_EQ(tools.PathComponent(k, row.m_path), QByteArray()) << "component " << k;
    }
  }
}

// Every room that asks a file's kind asks here, so these hold for the page,
// the thumbnails and the players alike.
TEST(PathToolsTest, KindOfPathByLowerCasedExtension) {
  const struct {
    QByteArray m_path;
    EFileKind m_kind;
  } rows[] = {
      {"/p/a.JPG", EFileKind::Image},
      {"/p/a.Jpeg", EFileKind::Image},
      {"/p/a.bmp", EFileKind::Image},
      {"/p/a.gif", EFileKind::Image},
      {"/p/a.WAVE", EFileKind::Sound},
      {"/p/a.mid", EFileKind::Sound},
      {"/p/a.MIDI", EFileKind::Sound},
      {"/p/a.mp3", EFileKind::Sound},
      {"/p/a.Move", EFileKind::Video},
      {"/p/a.avi", EFileKind::Video},
      {"/p/a.mpg", EFileKind::Video},
      {"/p/a.webm", EFileKind::Other},
      // A hidden name is its extension alone; only the path's first byte
      // never starts one.
      {"/p/.wav", EFileKind::Sound},
      {".wav", EFileKind::Other},
      // The last dot of the whole path, so a folder's dot reaches past the
      // name.
      {"/p.jpg/readme", EFileKind::Other},
      {"/p/a", EFileKind::Other},
      {"/p/a.", EFileKind::Other},
      // Longer than any kind's, and so never lower-cased on the stack.
      {"/p/a.JPEGJPEGJ", EFileKind::Other},
      {"/p/a.jpg.txt", EFileKind::Other},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.m_path.constData());
    EXPECT_EQ(KindOfPath(row.m_path), row.m_kind);
  }
}

}  // namespace

// Paths given on a command line are made full the way a drop gives them, and
// cleaned the way a browser resolves links, so relative links come out right.
TEST(FullPathTest, RelativePathsAreMadeFullAndClean) {
  char folder[4096];
  ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
  const QByteArray cwd(folder);
  const QByteArray parent = cwd.left(cwd.lastIndexOf('/'));
  struct SRow {
    QByteArray m_path, m_full, m_dropped;
  };
  const SRow rows[] = {
      {"a.jpg", cwd + "/a.jpg", cwd + "/a.jpg"},
      {"./photos//a.jpg", cwd + "/photos/a.jpg", cwd + "/photos/a.jpg"},
      {"../site/index.htm", parent + "/site/index.htm", parent + "/site/index.htm"},
      {"photos/", cwd + "/photos/", cwd + "/photos"},
      {"photos/..", cwd + "/", cwd},
      {"/a/b/../../../c", "/c", "/c"},
      {"/", "/", "/"},
      {"//srv/x", "/srv/x", "/srv/x"},
      {"/tmp/\xff\xfe.jpg", "/tmp/\xff\xfe.jpg", "/tmp/\xff\xfe.jpg"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_path.toStdString());
    EXPECT_EQ(FullPathOf(row.m_path), row.m_full);
    EXPECT_EQ(DroppedPathOf(row.m_path), row.m_dropped);
  }
}
