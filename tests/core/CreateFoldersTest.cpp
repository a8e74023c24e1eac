/*
 * Checks which folders CreateFolders tries to make for a file path, in what order, and which
 * failure turns its result to false. The table tests pass a counting file system and assert on the
 * recorded attempts or on the outcome of one injected failure. The last test works on the real
 * disk inside a temporary folder. Each table row builds its own file system, so no attempt or
 * failure carries over.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "TempFolder.h"
#include "output/CreateFolders.h"
#include "platform/SystemReason.h"

namespace {

using Paths = std::vector<QByteArray>;

TEST(CreateFoldersTest, AttemptsEveryPrefixShortestFirst) {
  struct SRow {
    const char* m_name;
    QByteArray m_path;
    Paths m_attempts;
  };
  // A prefix ends just before each '/', and what follows the last one is never attempted.
  // "/srv/web/page.htm" has slashes at 0, 4 and 8, which gives "", "/srv" and "/srv/web".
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
    QString reason;
    EXPECT_TRUE(CreateFolders(row.m_path, fileSystem, &reason));
    EXPECT_EQ(fileSystem.FolderAttempts(), row.m_attempts);
    EXPECT_EQ(reason, QString());
  }
}

// Only the folder that is to hold the file decides: one before it that
// fails is passed over, the empty prefix of an absolute path among them.
TEST(CreateFoldersTest, TheFolderOfTheFileDecides) {
  struct SRow {
    const char* m_name;
    QByteArray m_path;
    QByteArray m_failing;
    bool m_bMade;
  };
  // In the last row the failure is set on the file name itself, which is never attempted, so it
  // cannot fire.
  const SRow rows[] = {
      {"the file's own folder", "out/sub/page.htm", "out/sub", false},
      {"a folder before it", "out/sub/page.htm", "out", true},
      {"the root's empty prefix", "/page.htm", "", true},
      {"no folder at all", "page.htm", "page.htm", true},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CCountingFileSystem fileSystem;
    fileSystem.RecordFoldersOnly();
    fileSystem.FailFolder(row.m_failing);
    QString reason;
    EXPECT_EQ(CreateFolders(row.m_path, fileSystem, &reason), row.m_bMade);
    // A failure that is passed over must leave no text in the reason either.
    EXPECT_EQ(reason, row.m_bMade ? QString() : QString::fromLatin1(CCountingFileSystem::kInjectedFailure));
  }
}

TEST(CreateFoldersTest, MakesTheMissingFoldersOnDisk) {
  const CTempFolder tmp;
  tmp.MakeFolder("web");
  QString reason;
  EXPECT_TRUE(CreateFolders(tmp.PathOf("web/sub/deeper/page.htm"), SystemFileSystem(), &reason));
  struct stat status;
  // ASSERT stops the test here, because a failed stat leaves status unset for the next check.
  ASSERT_EQ(::stat(tmp.PathOf("web/sub/deeper").constData(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // An empty listing shows that page.htm itself was not created.
  EXPECT_EQ(CTempFolder::SortedNames(tmp.PathOf("web/sub/deeper")), Paths());
  // Folders that exist already are passed over; a file in the way is the
  // system's reason, and stays as it was.
  EXPECT_TRUE(CreateFolders(tmp.PathOf("web/sub/page.htm"), SystemFileSystem(), &reason));
  tmp.WriteFile("file", "x");
  // Making "file" gives EEXIST, but "file/x" gives ENOTDIR, so the reason expected below is that
  // of the last folder.
  EXPECT_FALSE(CreateFolders(tmp.PathOf("file/x/page.htm"), SystemFileSystem(), &reason));
  EXPECT_EQ(reason, SystemReason(ENOTDIR));
  EXPECT_EQ(CTempFolder::ReadFile(tmp.PathOf("file")), QByteArray("x"));
}

}  // namespace
