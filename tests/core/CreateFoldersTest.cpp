/*
 * Checks how CPathTools::CreateFolders makes the folders above a file: first the order of its
 * attempts, seen through a recording file system, then the result on a real disk. In both, the
 * return value is 1 even where a folder could not be made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "page/PathTools.h"

namespace {

using Paths = std::vector<QByteArray>;

TEST(CreateFoldersTest, AttemptsEveryPrefixShortestFirst) {
  struct SRow {
    const char* m_name;
    QByteArray m_path;
    // Each slash ends one attempt, made with the text before it, so "a//b.htm" gives "a" and then
    // "a/". What follows the last slash is never attempted.
    Paths m_attempts;
  };
  const std::vector<SRow> rows = {
      {"backslashes are name bytes", "C:\\web\\sub\\page.htm", {}},
      {"backslash beside slashes", "C:/web\\sub/page.htm", {"C:", "C:/web\\sub"}},
      {"absolute path starts with the empty prefix", "/srv/web/page.htm", {"", "/srv", "/srv/web"}},
      {"relative path", "pages/list.htm", {"pages"}},
      {"bare file name", "list.htm", {}},
      {"ends in a separator", "out/sub/", {"out", "out/sub"}},
      {"double slash", "a//b.htm", {"a", "a/"}},
      {"double-byte character ending in 0x5C", "\x95\\/x.htm", {"\x95\\"}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCountingFileSystem fileSystem;
    fileSystem.RecordFoldersOnly();
    EXPECT_EQ(CPathTools().CreateFolders(row.m_path, fileSystem), 1);
    EXPECT_EQ(fileSystem.FolderAttempts(), row.m_attempts);
  }
}

TEST(CreateFoldersTest, MakesTheMissingFoldersOnDisk) {
  const CTempFolder tmp;
  tmp.MakeFolder("web");
  EXPECT_EQ(CPathTools().CreateFolders(tmp.PathOf("web/sub/deeper/page.htm"), SystemFileSystem()), 1);
  struct stat status;
  // Asserted, because a failed stat leaves the status unset for the next check.
  ASSERT_EQ(::stat(tmp.PathOf("web/sub/deeper").constData(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(CTempFolder::SortedNames(tmp.PathOf("web/sub/deeper")), Paths());
  // Folders that exist already, and a prefix that is a file, are passed over.
  tmp.WriteFile("file", "x");
  // Neither "file" nor "file/x" can become a folder here, yet the call still returns 1 and the
  // file keeps its content.
  EXPECT_EQ(CPathTools().CreateFolders(tmp.PathOf("file/x/page.htm"), SystemFileSystem()), 1);
  EXPECT_EQ(CTempFolder::ReadFile(tmp.PathOf("file")), QByteArray("x"));
}

}  // namespace
