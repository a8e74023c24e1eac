#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "CliTest.h"

namespace {

// A run of root's in folders that the user nobody owns or may write: each
// row has nobody do what they may, and checks that root's run changes
// nothing of theirs it should not, and is not led elsewhere.
class CliSharedFolderTest : public CliTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    const struct passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody here";
    m_uid = nobody->pw_uid;
    m_gid = nobody->pw_gid;
    // Others pass through the test's folder to reach the shared ones.
    ASSERT_EQ(chmod(m_root.constData(), 0755), 0);
    MakeFolder("nb");
    ASSERT_EQ(chown(Path("nb").constData(), m_uid, m_gid), 0);
    MakeFolder("sh");
    ASSERT_EQ(chmod(Path("sh").constData(), 0777), 0);
    ASSERT_EQ(chown(Path("sh").constData(), m_uid, m_gid), 0);
    for (int file = 0; file < 250; ++file) {
      MakeFile("a/a" + QByteArray::number(file) + ".txt");
      MakeFile("b/b" + QByteArray::number(file) + ".txt");
    }
  }

  // Starts `work` as nobody in a child; its exit status is what `work`
  // gives.
  pid_t StartAsNobody(const std::function<int()>& work) const {
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child != 0) return child;
    if (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0) _exit(120);
    _exit(work());
  }
  int AsNobody(const std::function<int()>& work) const {
    int status = 0;
    waitpid(StartAsNobody(work), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // A set of pages of 100 entries from `in` ("a" or "b"), titled after it.
  SCliResult Page(const QByteArray& page, const QByteArray& in, std::vector<QByteArray> more = {}) const {
    std::vector<QByteArray> arguments = {"-q", "--all", "--per-page", "100", "-t", in, "-o", Path(page)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(Path(in));
    return Run(arguments);
  }
  bool IsSetOf(const QByteArray& page, const QByteArray& title) const {
    const QByteArrayList titles = TitlesOfSet(Path(page));
    return titles.size() == 3 && titles.count(title) == 3;
  }

  uid_t m_uid = 0;
  gid_t m_gid = 0;
};

// The folder's owner makes the save path a link to a file of root's: the
// run refuses it, names it, and writes nothing there.
TEST_F(CliSharedFolderTest, ALinkAtTheSavePathIsRefused) {
  WriteFile(Path("secret"), "root's own");
  ASSERT_EQ(chmod(Path("secret").constData(), 0600), 0);
  const QByteArray link = Path("nb/index.htm");
  ASSERT_EQ(AsNobody([&] { return symlink("../secret", link.constData()) == 0 ? 0 : 1; }), 0);
  const SCliResult result = Run({"-q", "--all", "-o", link, Path("a")});
  EXPECT_EQ(result.m_nStatus, 1);
  EXPECT_TRUE(result.m_err.contains(link + ": is a link that another user owns")) << result.m_err.constData();
  EXPECT_EQ(ReadFile(Path("secret")), "root's own");
  EXPECT_FALSE(Exists("nb/index_files"));
}

// In a folder anyone may write, another page's companion folder is put in
// the place of this page's, between runs or racing them with
// RENAME_EXCHANGE: no run of this page removes a file of the other's.
TEST_F(CliSharedFolderTest, AnotherPagesFolderSwappedInLosesNothing) {
  ASSERT_EQ(Page("sh/other.htm", "b").m_nStatus, 0);
  ASSERT_EQ(Page("sh/index.htm", "a").m_nStatus, 0);
  const QByteArray shared = Path("sh");
  const auto rename = [&](const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, (shared + '/' + from).constData(), AT_FDCWD, (shared + '/' + to).constData(), flags);
  };
  {
    SCOPED_TRACE("between runs");
    ASSERT_EQ(AsNobody([&] {
                return rename("index_files", "mine", 0) == 0 && rename("other_files", "index_files", 0) == 0 ? 0 : 1;
              }),
              0);
    const SCliResult result = Page("sh/index.htm", "a");
    EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
    EXPECT_TRUE(IsSetOf("sh/index.htm", "a"));
    ASSERT_EQ(AsNobody([&] {
                return rename("index_files", "other_files", 0) == 0 && rename("mine", "index_files", 0) == 0 ? 0 : 1;
              }),
              0);
    EXPECT_TRUE(IsSetOf("sh/other.htm", "b"));
    ASSERT_EQ(Page("sh/index.htm", "a").m_nStatus, 0);
  }
  {
    SCOPED_TRACE("racing the runs");
    const pid_t racer = StartAsNobody([&] {
      for (;;) rename("index_files", "other_files", RENAME_EXCHANGE);
      return 0;
    });
    for (int run = 0; run < 10; ++run) {
      const SCliResult result = Page("sh/index.htm", "a");
      EXPECT_TRUE(result.m_nStatus == 0 || result.m_nStatus == 1) << result.m_err.constData();
    }
    kill(racer, SIGKILL);
    waitpid(racer, nullptr, 0);
    // Whichever way the names were left, other.htm's set is whole in one of
    // the two folders.
    if (!IsSetOf("sh/other.htm", "b")) ASSERT_EQ(rename("index_files", "other_files", RENAME_EXCHANGE), 0);
    EXPECT_TRUE(IsSetOf("sh/other.htm", "b"));
  }
}

// index and index.htm share index_files, never a page: each one's set
// stays its own.
TEST_F(CliSharedFolderTest, TheSetsOfIndexAndIndexHtmShareNoPage) {
  ASSERT_EQ(Page("sh/index.htm", "a").m_nStatus, 0);
  ASSERT_EQ(Page("sh/index", "b").m_nStatus, 0);
  EXPECT_TRUE(IsSetOf("sh/index.htm", "a"));
  EXPECT_TRUE(IsSetOf("sh/index", "b"));
}

// A user who may only read the folder, root's, cannot open the marker at
// all, so a shared lock of theirs holds no run.
TEST_F(CliSharedFolderTest, AReadersLockHoldsNoRun) {
  MakeFolder("rd");
  ASSERT_EQ(Page("rd/index.htm", "a").m_nStatus, 0);
  const QByteArray marker = Path("rd/index_files/.pemtar-page-files");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t reader = StartAsNobody([&] {
    close(ready[0]);
    const int fd = open(marker.constData(), O_RDONLY | O_CLOEXEC);
    const bool bHeld = fd >= 0 && flock(fd, LOCK_SH) == 0;
    (void)!write(ready[1], bHeld ? "y" : "n", 1);
    if (bHeld) pause();
    return 0;
  });
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  EXPECT_EQ(held, 'n');
  const SCliResult result = Page("rd/index.htm", "b", {"--no-wait"});
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
}

// Files planted in the companion folder under its forms, larger than a run
// reads: a facts file and lists of a page that stands. The run reads none
// of them whole, says it did not prune, and removes nothing.
TEST_F(CliSharedFolderTest, PlantedFactsAndListsAreNotReadWholeNorPruned) {
  // nobody makes the folder, which the first run takes as it is empty.
  const QByteArray folder = Path("sh/index_files/");
  ASSERT_EQ(AsNobody([&] { return mkdir(folder.constData(), 0777) == 0 && chmod(folder.constData(), 0777) == 0 ? 0 : 1; }),
            0);
  ASSERT_EQ(Page("sh/index.htm", "a", {"--dimensions"}).m_nStatus, 0);
  WriteFile(Path("sh/other.htm"), "a page that stands");
  const QByteArray facts = folder + "00112233445566778899aabbccddeeff.facts";
  const int planted = AsNobody([&] {
    FILE* file = fopen(facts.constData(), "w");
    if (!file) return 1;
    fputs("pemtar facts 3\n", file);
    fclose(file);
    if (truncate(facts.constData(), qint64(200) << 20) != 0) return 1;
    for (int list = 0; list < 20; ++list) {
      const QByteArray name = folder + ".pemtar-uses-planted" + QByteArray::number(list);
      file = fopen(name.constData(), "w");
      if (!file) return 1;
      fputs("page other.htm\n00000000000000000000000000000000.jpg\n", file);
      fclose(file);
      if (truncate(name.constData(), qint64(16) << 20) != 0) return 1;
    }
    return 0;
  });
  ASSERT_EQ(planted, 0);
  const QStringList before = FolderContents(Path("sh/index_files"));
  const SCliResult result = Page("sh/index.htm", "b", {"--dimensions"});
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_TRUE(result.m_err.contains("no file was removed, as the folder holds more lists than a run reads"))
      << result.m_err.constData();
  for (const QString& name : before)
    EXPECT_TRUE(QFile::exists(QFile::decodeName(Path("sh/index_files/")) + name)) << name.toStdString();
  EXPECT_TRUE(IsSetOf("sh/index.htm", "b"));
}

}  // namespace
