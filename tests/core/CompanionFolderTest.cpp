#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <functional>

#include "QtPrinters.h"
#include "TempFolder.h"
#include "output/CompanionFolder.h"

namespace {

const QByteArray kKey = "0123456789abcdef0123456789abcdef";

TEST(CompanionFolderTest, FolderIsNamedAfterThePage) {
  struct {
    const char* page;
    const char* folder;
  } const rows[] = {
      {"/web/index.htm", "/web/index_files"}, {"/web/page.html", "/web/page_files"},
      {"/web/page", "/web/page_files"},       {"/web/trip.2024.05.htm", "/web/trip.2024.05_files"},
      {"/web/.htm", "/web/.htm_files"},       {"/web/page.", "/web/page_files"},
      {"/web.d/page", "/web.d/page_files"},   {"page.htm", "page_files"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    EXPECT_EQ(CCompanionFolder::FolderFor(row.page), QByteArray(row.folder));
  }
}

TEST(CompanionFolderTest, KeyChangesWithEverythingItIsMadeOf) {
  const SSourceStamp stamp{1000, 1700000000123456789};
  const QByteArray key = CCompanionFolder::DerivedKey("thumbnail 320", "/p/a.jpg", stamp);
  EXPECT_EQ(key.size(), 32);
  EXPECT_EQ(key, CCompanionFolder::DerivedKey("thumbnail 320", "/p/a.jpg", stamp));
  EXPECT_NE(key, CCompanionFolder::DerivedKey("thumbnail 321", "/p/a.jpg", stamp));
  EXPECT_NE(key, CCompanionFolder::DerivedKey("thumbnail 320", "/p/b.jpg", stamp));
  EXPECT_NE(key, CCompanionFolder::DerivedKey("thumbnail 320", "/p/a.jpg", SSourceStamp{1001, stamp.m_mtimeNs}));
  // One nanosecond apart: a file rewritten within the same second.
  EXPECT_NE(key, CCompanionFolder::DerivedKey("thumbnail 320", "/p/a.jpg", SSourceStamp{1000, stamp.m_mtimeNs + 1}));
}

TEST(CompanionFolderTest, NamesOfTheDerivedFormAndOthers) {
  EXPECT_EQ(CCompanionFolder::DerivedName(kKey, "jpg", 320, 240), kKey + "_320x240.jpg");
  EXPECT_EQ(CCompanionFolder::DerivedName(kKey, "opus"), kKey + ".opus");

  SDerivedName parts;
  ASSERT_TRUE(CCompanionFolder::ParseDerivedName(kKey + "_320x240.jpg", &parts));
  EXPECT_EQ(parts.m_key, kKey);
  EXPECT_EQ(parts.m_nWidth, 320);
  EXPECT_EQ(parts.m_nHeight, 240);
  EXPECT_EQ(parts.m_suffix, QByteArray("jpg"));
  ASSERT_TRUE(CCompanionFolder::ParseDerivedName(kKey + ".webm", &parts));
  EXPECT_EQ(parts.m_nWidth, 0);
  EXPECT_EQ(parts.m_suffix, QByteArray("webm"));
  ASSERT_TRUE(CCompanionFolder::ParseDerivedName(kKey + "_320x180.poster.jpg", &parts));
  EXPECT_EQ(parts.m_nWidth, 320);
  EXPECT_EQ(parts.m_nHeight, 180);
  EXPECT_EQ(parts.m_suffix, QByteArray("poster.jpg"));

  const QByteArray others[] = {
      "photo.jpg",
      kKey,
      kKey + ".",
      kKey + ".JPG",
      kKey + ".jpg.bak",
      kKey + ".poster.",
      kKey + ".poster.jpg.bak",
      kKey + ".jpg.poster",
      kKey + "_320.jpg",
      kKey + "_0320x240.jpg",
      kKey + "_x240.jpg",
      kKey + "_320x240",
      "0123456789ABCDEF0123456789abcdef.jpg",
      "0123456789abcdef0123456789abcde.jpg",
      kKey + "x.jpg",
      QByteArray(".") + kKey + ".jpg",
      CCompanionFolder::kMarkerName,
  };
  for (const QByteArray& name : others) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_FALSE(CCompanionFolder::ParseDerivedName(name, nullptr));
  }
}

TEST(CompanionFolderTest, PrepareMakesTheFolderAndItsMarkerOnce) {
  CTempFolder temp;
  CCompanionFolder folder(temp.PathOf("new/deeper/index.htm"));
  QString reason;
  ASSERT_TRUE(folder.Prepare(&reason)) << reason.toStdString();
  EXPECT_EQ(folder.Path(), temp.PathOf("new/deeper/index_files"));
  const QByteArray marker = CTempFolder::ReadFile(folder.PathOf(CCompanionFolder::kMarkerName));
  EXPECT_FALSE(marker.isEmpty());
  ASSERT_TRUE(folder.Prepare(&reason)) << reason.toStdString();
  EXPECT_EQ(CTempFolder::SortedNames(folder.Path()), std::vector<QByteArray>{CCompanionFolder::kMarkerName});
}

// A browser's folder of a saved page, or the user's own, has the name but
// not the marker: only an empty one is taken, and Prune never touches one.
TEST(CompanionFolderTest, AFolderOfOtherFilesIsNotTaken) {
  CTempFolder temp;
  const QByteArray saved = CCompanionFolder::DerivedName(kKey, "jpg", 320, 240);
  temp.WriteFile("saved_files/" + saved, "a browser's");
  CCompanionFolder folder(temp.PathOf("saved.htm"));
  QString reason;
  EXPECT_FALSE(folder.Prepare(&reason));
  EXPECT_EQ(reason, QString::fromLatin1(CCompanionFolder::kNotOurs));
  EXPECT_EQ(folder.Prune({}), 0);
  EXPECT_EQ(CTempFolder::SortedNames(folder.Path()), std::vector<QByteArray>{saved});

  temp.MakeFolder("empty_files");
  CCompanionFolder empty(temp.PathOf("empty.htm"));
  ASSERT_TRUE(empty.Prepare(&reason)) << reason.toStdString();
  EXPECT_EQ(CTempFolder::SortedNames(empty.Path()), std::vector<QByteArray>{CCompanionFolder::kMarkerName});
}

// Runs a check in a child process, so it may give up root or lower its own
// limits without touching the test.
int RunInChild(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child == 0) _exit(check());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(CompanionFolderTest, AFolderThatCannotBeMadeSaysWhy) {
  CTempFolder temp;
  temp.WriteFile("page_files", "a file where the folder would go");
  QString reason;
  EXPECT_FALSE(CCompanionFolder(temp.PathOf("page.htm")).Prepare(&reason));
  EXPECT_EQ(reason, QString::fromLocal8Bit(strerror(ENOTDIR)));

  // Without the right to write the page's folder. Root has every right, so
  // the child gives it up first.
  const QByteArray locked = temp.MakeFolder("locked");
  chmod(locked.constData(), 0555);
  chmod(temp.Path().constData(), 0755);
  const int result = RunInChild([&] {
    if (geteuid() == 0 && setuid(65534) != 0) return 2;
    QString childReason;
    if (CCompanionFolder(locked + "/page.htm").Prepare(&childReason)) return 1;
    return childReason == QString::fromLocal8Bit(strerror(EACCES)) ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
}

TEST(CompanionFolderTest, NewFilesAreHiddenAndNeverRepeat) {
  CTempFolder temp;
  CCompanionFolder folder(temp.PathOf("index.htm"));
  ASSERT_TRUE(folder.Prepare(nullptr));
  const QByteArray name = CCompanionFolder::DerivedName(kKey, "jpg");
  CNewFile first(folder, name);
  CNewFile second(folder, name);
  ASSERT_TRUE(first.IsOpen() && second.IsOpen());
  const std::vector<QByteArray> names = CTempFolder::SortedNames(folder.Path());
  ASSERT_EQ(names.size(), 3u);  // the marker and the two
  for (const QByteArray& made : names) {
    if (made == CCompanionFolder::kMarkerName) continue;
    EXPECT_TRUE(made.startsWith('.' + name)) << made.constData();
    EXPECT_FALSE(CCompanionFolder::ParseDerivedName(made, nullptr));
  }
}

// The number of a process that has ended.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(CompanionFolderTest, PruneRemovesOnlyUnusedDerivedFiles) {
  CTempFolder temp;
  CCompanionFolder folder(temp.PathOf("index.htm"));
  ASSERT_TRUE(folder.Prepare(nullptr));
  const QByteArray used = CCompanionFolder::DerivedName(kKey, "jpg", 320, 240);
  const QByteArray usedCopy = CCompanionFolder::DerivedName(kKey, "webm");
  const QByteArray unused = CCompanionFolder::DerivedName("ffffffffffffffffffffffffffffffff", "jpg", 10, 20);
  // New files that a stopped run never published nor removed, and one of a
  // writer still at work: this process.
  const QByteArray gone = QByteArray::number(GonePid());
  SNewFile live;
  ASSERT_TRUE(folder.Create(unused, &live, nullptr));
  close(live.m_fd);
  for (const QByteArray& name : {used, usedCopy, unused}) temp.WriteFile("index_files/" + name, "x");
  temp.WriteFile("index_files/." + unused + ".part-" + gone + "-1f2e3d4c5b6a7980", "half");
  temp.WriteFile("index_files/.pemtar-uses.part-" + gone + "-3", "a half list");
  const QByteArray keep[] = {"style.css", "photo.jpg", ".hidden", kKey + ".jpg.bak", ".pemtar-1a2b3c4d5e6f",
                             live.m_temporary};
  for (const QByteArray& name : keep) temp.WriteFile("index_files/" + name, "mine");
  // A folder that looks like a derived file is not a file of ours.
  temp.MakeFolder("index_files/" + CCompanionFolder::DerivedName(kKey, "mov"));

  EXPECT_EQ(folder.Prune({used, usedCopy}), 3);

  std::vector<QByteArray> expected = {used, usedCopy, CCompanionFolder::kMarkerName, folder.UsesName(),
                                      CCompanionFolder::DerivedName(kKey, "mov")};
  expected.insert(expected.end(), std::begin(keep), std::end(keep));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(CTempFolder::SortedNames(folder.Path()), expected);
}

// index.htm and index.html share index_files: neither page's run may remove
// what the other still shows, and each still prunes its own stale files.
TEST(CompanionFolderTest, PagesOfOneFolderKeepEachOthersFiles) {
  // The long stem makes the lists' names too long to be named after the pages.
  for (const QByteArray& stem : {QByteArray("index"), QByteArray(240, 'p')}) {
    SCOPED_TRACE(stem.left(10).toStdString());
    CTempFolder temp;
    const QByteArray htm = temp.WriteFile(stem + ".htm", "page");
    const QByteArray html = temp.WriteFile(stem + ".html", "page");
    CCompanionFolder a(htm);
    CCompanionFolder b(html);
    ASSERT_EQ(a.Path(), b.Path());
    ASSERT_NE(a.UsesName(), b.UsesName());
    auto name = [](char digit) { return CCompanionFolder::DerivedName(QByteArray(32, digit), "jpg", 8, 8); };
    const QByteArray shared = name('0'), onlyA = name('a'), onlyB = name('b'), next = name('c');
    auto write = [&](const QByteArray& file) { temp.WriteFile(stem + "_files/" + file, "x"); };
    auto exists = [&](const QByteArray& file) { return QFile::exists(QFile::decodeName(a.PathOf(file))); };
    auto run = [](CCompanionFolder& page, const std::set<QByteArray>& used) {
      QString reason;
      EXPECT_TRUE(page.Prepare(&reason)) << reason.toStdString();
      EXPECT_TRUE(page.RecordUses(used, &reason)) << reason.toStdString();
      return page.Prune(used);
    };

    ASSERT_TRUE(a.Prepare(nullptr));
    a.Close();
    write(shared);
    write(onlyA);
    EXPECT_EQ(run(a, {shared, onlyA}), 0);
    write(onlyB);
    EXPECT_EQ(run(b, {shared, onlyB}), 0);
    EXPECT_TRUE(exists(onlyA));

    // A run of a whose page is never put in place: its list still names what
    // the page that stands shows, so b's run keeps it.
    write(next);
    QString reason;
    ASSERT_TRUE(a.Prepare(&reason)) << reason.toStdString();
    ASSERT_TRUE(a.RecordUses({next}, &reason)) << reason.toStdString();
    a.Close();
    EXPECT_EQ(run(b, {shared, onlyB}), 0);
    EXPECT_TRUE(exists(onlyA) && exists(next));

    // a drops a file of its own; b's stay.
    EXPECT_EQ(run(a, {shared}), 2);
    EXPECT_FALSE(exists(onlyA) || exists(next));
    EXPECT_TRUE(exists(shared) && exists(onlyB));

    // Once b's page is gone, its list and its files go with a's next run.
    ASSERT_EQ(unlink(html.constData()), 0);
    EXPECT_EQ(run(a, {shared}), 2);
    EXPECT_EQ(CTempFolder::SortedNames(a.Path()),
              (std::vector<QByteArray>{CCompanionFolder::kMarkerName, a.UsesName(), shared}));
  }
}

TEST(CompanionFolderTest, PublishAndFlush) {
  CTempFolder temp;
  CCompanionFolder folder(temp.PathOf("index.htm"));
  ASSERT_TRUE(folder.Prepare(nullptr));
  const QByteArray name = CCompanionFolder::DerivedName(kKey, "jpg", 1, 1);
  QString reason;
  {
    CNewFile file(folder, name);
    ASSERT_TRUE(file.IsOpen()) << file.Reason().toStdString();
    ASSERT_EQ(write(file.Fd(), "jpeg", 4), 4);
    ASSERT_TRUE(file.Publish(name, &reason)) << reason.toStdString();
  }
  EXPECT_EQ(CTempFolder::ReadFile(folder.PathOf(name)), QByteArray("jpeg"));
  EXPECT_TRUE(folder.Flush(&reason)) << reason.toStdString();

  // A file that cannot take its name is gone, and nothing else changed.
  {
    CNewFile file(folder, name);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_FALSE(file.Publish("missing/" + name, &reason));
    EXPECT_EQ(reason, QString::fromLocal8Bit(strerror(ENOENT)));
  }
  EXPECT_EQ(CTempFolder::SortedNames(folder.Path()), (std::vector<QByteArray>{CCompanionFolder::kMarkerName, name}));
  std::vector<QByteArray> names;
  ASSERT_TRUE(folder.ListDerived(&names));
  EXPECT_EQ(names, std::vector<QByteArray>{name});
}

}  // namespace
