#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>

#include "QtPrinters.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "media/CompanionFolder.h"
#include "media/FactsReader.h"
#include "media/PageMedia.h"
#include "media/PlayableMaker.h"
#include "media/ThumbnailMaker.h"
#include "page/PageSettings.h"
#include "platform/StopSignals.h"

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

// What a run that follows a link or a swapped name would change, outside
// the page's folder: a file of root's own and a folder of the same form as
// a companion folder, with a marker and derived files of its own.
struct SOutside {
  explicit SOutside(const CTempFolder& temp)
      : m_secret(temp.WriteFile("outside/secret", "root's own")), m_folder(temp.MakeFolder("outside/files")) {
    chmod(m_secret.constData(), 0600);
    temp.WriteFile("outside/files/" + QByteArray(CCompanionFolder::kMarkerName), "marker");
    for (int i = 0; i < 20; ++i)
      temp.WriteFile("outside/files/" + CCompanionFolder::DerivedName(QByteArray(30, 'e') + QByteArray::number(i + 16, 16),
                                                                        "jpg", 1, 1),
                     "theirs");
    m_before = CTempFolder::SortedNames(m_folder);
    stat(MarkerPath().constData(), &m_marker);
  }
  QByteArray MarkerPath() const { return m_folder + '/' + CCompanionFolder::kMarkerName; }
  void ExpectUnchanged() const {
    EXPECT_EQ(CTempFolder::ReadFile(m_secret), QByteArray("root's own"));
    struct stat status {};
    EXPECT_EQ(lstat(m_secret.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(CTempFolder::SortedNames(m_folder), m_before);
    // Their marker is neither replaced nor rewritten.
    struct stat marker {};
    EXPECT_EQ(stat(MarkerPath().constData(), &marker), 0);
    EXPECT_EQ(marker.st_ino, m_marker.st_ino);
    EXPECT_EQ(marker.st_mode, m_marker.st_mode);
    EXPECT_EQ(CTempFolder::ReadFile(MarkerPath()), QByteArray("marker"));
  }
  struct stat m_marker {};
  QByteArray m_secret;
  QByteArray m_folder;
  std::vector<QByteArray> m_before;
};

// One whole run in a page's companion folder: a new file published under
// `name`, the list, and the prune of everything else. False with the reason
// where the folder was refused.
bool RunOnce(CCompanionFolder& folder, const QByteArray& name, QString* reason, QString* warning = nullptr) {
  if (!folder.Prepare(reason)) return false;
  CNewFile file(folder, name);
  EXPECT_TRUE(file.IsOpen()) << file.Reason().toStdString();
  EXPECT_EQ(write(file.Fd(), "new", 3), 3);
  EXPECT_TRUE(file.Publish(name, reason)) << reason->toStdString();
  EXPECT_TRUE(folder.RecordUses({name}, reason)) << reason->toStdString();
  folder.Prune({name}, warning);
  return true;
}

// Another user who may write the page's folder plants what they like in the
// companion folder, or in its place. Nothing outside may change, and the run
// goes on where what was planted is no file of ours.
TEST(CompanionFolderTest, PlantedNamesChangeNothingOutside) {
  const QByteArray name = CCompanionFolder::DerivedName(kKey, "jpg", 2, 2);
  struct SRow {
    const char* m_name;
    std::function<void(const CTempFolder&, const SOutside&)> m_plant;
    const char* m_refused;  // the reason Prepare gives, or null where the run goes on
  };
  const SRow rows[] = {
      {"the folder is a link",
       [](const CTempFolder& temp, const SOutside& outside) { temp.MakeLink("web/index_files", outside.m_folder); },
       CCompanionFolder::kLinked},
      {"the marker is a link",
       [](const CTempFolder& temp, const SOutside& outside) {
         temp.MakeLink("web/index_files/.pemtar-page-files", outside.m_secret);
       },
       CCompanionFolder::kForgedMarker},
      {"the marker is a pipe",
       [](const CTempFolder& temp, const SOutside&) {
         temp.MakeFolder("web/index_files");
         mkfifo(temp.PathOf("web/index_files/.pemtar-page-files").constData(), 0666);
       },
       CCompanionFolder::kForgedMarker},
      {"the marker is a folder",
       [](const CTempFolder& temp, const SOutside&) { temp.MakeFolder("web/index_files/.pemtar-page-files"); },
       CCompanionFolder::kForgedMarker},
      {"a list is a link to a file outside",
       [](const CTempFolder& temp, const SOutside& outside) {
         temp.WriteFile("web/index_files/.pemtar-page-files");
         temp.MakeLink("web/index_files/.pemtar-uses-index.html", outside.m_secret);
       },
       nullptr},
      {"a list is a link to an endless device",
       [](const CTempFolder& temp, const SOutside&) {
         temp.WriteFile("web/index_files/.pemtar-page-files");
         temp.MakeLink("web/index_files/.pemtar-uses-index.html", "/dev/zero");
       },
       nullptr},
      {"a list is a pipe",
       [](const CTempFolder& temp, const SOutside&) {
         temp.WriteFile("web/index_files/.pemtar-page-files");
         mkfifo(temp.PathOf("web/index_files/.pemtar-uses-index.html").constData(), 0666);
       },
       nullptr},
      {"a derived name is a link to a file outside",
       [&](const CTempFolder& temp, const SOutside& outside) {
         temp.WriteFile("web/index_files/.pemtar-page-files");
         temp.MakeLink("web/index_files/" + name, outside.m_secret);
         temp.MakeLink("web/index_files/" + CCompanionFolder::DerivedName(kKey, "webm"), outside.m_secret);
       },
       nullptr},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CTempFolder temp;
    const SOutside outside(temp);
    temp.WriteFile("web/index.htm", "page");
    temp.WriteFile("web/index.html", "page");
    row.m_plant(temp, outside);
    // A stale file of the page's, which the prune takes when it runs.
    const QByteArray stale = CCompanionFolder::DerivedName(QByteArray(32, 'f'), "jpg", 1, 1);
    if (!row.m_refused) temp.WriteFile("web/index_files/" + stale, "stale");
    CCompanionFolder folder(temp.PathOf("web/index.htm"));
    QString reason;
    QString warning;
    const bool bRan = RunOnce(folder, name, &reason, &warning);
    outside.ExpectUnchanged();
    if (row.m_refused) {
      EXPECT_FALSE(bRan);
      EXPECT_EQ(reason, QString::fromLatin1(row.m_refused));
      continue;
    }
    ASSERT_TRUE(bRan) << reason.toStdString();
    EXPECT_EQ(warning, QString()) << warning.toStdString();
    EXPECT_EQ(CTempFolder::ReadFile(folder.PathOf(name)), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(folder.PathOf(stale))));
  }
}

// A list too large to be one of ours may name any file: nothing is removed,
// and the prune says why.
TEST(CompanionFolderTest, AHugeListStopsThePruneWithAWarning) {
  CTempFolder temp;
  temp.WriteFile("index.html", "page");
  CCompanionFolder folder(temp.PathOf("index.htm"));
  ASSERT_TRUE(folder.Prepare(nullptr));
  folder.Close();
  const QByteArray stale = CCompanionFolder::DerivedName(QByteArray(32, 'f'), "jpg", 1, 1);
  temp.WriteFile("index_files/" + stale, "stale");
  const QByteArray huge = temp.WriteFile("index_files/.pemtar-uses-index.html", "page index.html\n");
  ASSERT_EQ(truncate(huge.constData(), 20 << 20), 0);
  QString reason;
  QString warning;
  ASSERT_TRUE(RunOnce(folder, CCompanionFolder::DerivedName(kKey, "jpg", 2, 2), &reason, &warning))
      << reason.toStdString();
  EXPECT_EQ(warning, folder.ReasonAt(QStringLiteral("no file was removed, as a page's list could not be read: "
                                                    ".pemtar-uses-index.html: ") +
                                     QString::fromLocal8Bit(strerror(EFBIG))));
  EXPECT_TRUE(QFile::exists(QFile::decodeName(folder.PathOf(stale))));
}

// Lists planted in the folder cost a run no more than its budget. A gone
// page's list is known by its head and goes unread however large; lists of
// pages that stand are read whole until the budget is spent, and then the
// prune removes nothing, with a warning.
TEST(CompanionFolderTest, PlantedListsCostNoMoreThanTheRunsBudget) {
  const QByteArray stale = CCompanionFolder::DerivedName(QByteArray(32, 'f'), "jpg", 1, 1);
  const QByteArray other = CCompanionFolder::DerivedName(QByteArray(32, 'e'), "jpg", 1, 1);
  struct SRow {
    const char* m_name;
    int m_nGone;      // lists of gone pages of this folder, of 20 MiB each
    int m_nStanding;  // lists of index.html, which stands, of 3 MiB each
    bool m_bPruned;
  };
  const SRow rows[] = {
      {"gone pages' lists", 3, 0, true},
      {"a standing page's list within the budget", 0, 1, true},
      {"standing pages' lists past the budget", 1, 3, false},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CTempFolder temp;
    temp.WriteFile("index.html", "page");
    CCompanionFolder folder(temp.PathOf("index.htm"));
    ASSERT_TRUE(folder.Prepare(nullptr));
    folder.Close();
    struct stat page, companion;
    ASSERT_EQ(stat(temp.PathOf(".").constData(), &page), 0);
    ASSERT_EQ(stat(folder.Path().constData(), &companion), 0);
    temp.WriteFile("index_files/" + stale, "stale");
    temp.WriteFile("index_files/" + other, "index.html's");
    auto plant = [&](const QByteArray& name, const QByteArray& pageName, qint64 size) {
      CCompanionFolder::SUses uses{pageName, true, page.st_dev, page.st_ino, true, companion.st_dev, companion.st_ino,
                                   {other}};
      const QByteArray path = temp.WriteFile("index_files/" + name, CCompanionFolder::FormatUses(uses));
      ASSERT_EQ(truncate(path.constData(), size), 0);
    };
    for (int i = 0; i < row.m_nGone; ++i)
      plant(".pemtar-uses-gone" + QByteArray::number(i), "index.gone" + QByteArray::number(i), qint64(20) << 20);
    for (int i = 0; i < row.m_nStanding; ++i)
      plant(".pemtar-uses-index.html" + QByteArray::number(i), "index.html", qint64(3) << 20);
    QString reason;
    QString warning;
    ASSERT_TRUE(RunOnce(folder, CCompanionFolder::DerivedName(kKey, "jpg", 2, 2), &reason, &warning))
        << reason.toStdString();
    EXPECT_NE(QFile::exists(QFile::decodeName(folder.PathOf(stale))), row.m_bPruned);
    EXPECT_EQ(QFile::exists(QFile::decodeName(folder.PathOf(other))), row.m_nStanding > 0 || !row.m_bPruned);
    EXPECT_EQ(QFile::exists(QFile::decodeName(folder.PathOf(".pemtar-uses-gone0"))), row.m_nGone > 0 && !row.m_bPruned);
    if (row.m_bPruned) {
      EXPECT_EQ(warning, QString()) << warning.toStdString();
    } else {
      EXPECT_TRUE(warning.startsWith(folder.ReasonAt(
          QStringLiteral("no file was removed, as the folder holds more lists than a run reads: .pemtar-uses-"))))
          << warning.toStdString();
    }
  }
}

// Runs `work` in a child as the user nobody where the test is root, so that
// it has only the rights another user would have.
pid_t StartAsNobody(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
  work();
  _exit(0);
}

// The owner of the page's folder swaps the companion folder for a link to
// another folder of the same form at the moments of opening where a run
// could be led astray: the run is refused, and works nowhere else.
TEST(CompanionFolderTest, AFolderSwappedForALinkLeadsNowhereElse) {
  struct SSwap {
    CCompanionFolder::EOpenMoment m_moment;
    QByteArray m_folder;
    QByteArray m_outside;
    bool m_bDone = false;
  };
  for (const CCompanionFolder::EOpenMoment moment :
       {CCompanionFolder::EOpenMoment::BeforeOpen, CCompanionFolder::EOpenMoment::AfterLock}) {
    SCOPED_TRACE(static_cast<int>(moment));
    CTempFolder temp;
    const SOutside outside(temp);
    temp.WriteFile("web/index.htm", "page");
    CCompanionFolder first(temp.PathOf("web/index.htm"));
    ASSERT_TRUE(first.Prepare(nullptr));
    first.Close();
    SSwap swap{moment, first.Path(), outside.m_folder};
    CCompanionFolder::SetOpenHook(
        [](CCompanionFolder::EOpenMoment now, void* context) {
          SSwap& swap = *static_cast<SSwap*>(context);
          if (now != swap.m_moment || swap.m_bDone) return;
          swap.m_bDone = true;
          ASSERT_EQ(rename(swap.m_folder.constData(), (swap.m_folder + ".away").constData()), 0);
          ASSERT_EQ(symlink(swap.m_outside.constData(), swap.m_folder.constData()), 0);
        },
        &swap);
    CCompanionFolder page(temp.PathOf("web/index.htm"));
    QString reason;
    const bool bRan = RunOnce(page, CCompanionFolder::DerivedName(kKey, "jpg", 1, 1), &reason);
    CCompanionFolder::SetOpenHook(nullptr, nullptr);
    EXPECT_TRUE(swap.m_bDone);
    EXPECT_FALSE(bRan);
    EXPECT_EQ(reason, QString::fromLatin1(CCompanionFolder::kLinked));
    outside.ExpectUnchanged();
    EXPECT_EQ(CTempFolder::SortedNames(first.Path() + ".away"),
              std::vector<QByteArray>{CCompanionFolder::kMarkerName});
  }
}

// A user who may only read the folder cannot hold the run: the marker it
// locks opens for writing alone, and one that others could read, as earlier
// runs made it, is replaced before it is locked.
TEST(CompanionFolderTest, AReaderCannotHoldTheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's rights need root";
  for (const bool bEarlierMarker : {false, true}) {
    SCOPED_TRACE(bEarlierMarker ? "a marker of an earlier run" : "a marker of this one");
    CTempFolder temp;
    chmod(temp.Path().constData(), 0755);
    CCompanionFolder folder(temp.PathOf("index.htm"));
    ASSERT_TRUE(folder.Prepare(nullptr));
    folder.Close();
    const QByteArray marker = folder.PathOf(CCompanionFolder::kMarkerName);
    if (bEarlierMarker) {
      ASSERT_EQ(chmod(marker.constData(), 0644), 0);
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = StartAsNobody([&] {
      const int fd = open(marker.constData(), O_RDONLY | O_CLOEXEC);
      const char said = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
      if (write(ready[1], &said, 1) != 1) _exit(3);
      if (said == 'y') pause();
    });
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    EXPECT_EQ(said, bEarlierMarker ? 'y' : 'n');
    QString reason;
    EXPECT_EQ(folder.Prepare(nullptr, false, &reason), CCompanionFolder::EOpen::Ready) << reason.toStdString();
    struct stat status {};
    ASSERT_EQ(stat(marker.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    folder.Close();
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  }
}

// Lists go by the folder they were made in, never by names alone: another
// page's folder renamed into this one's place, a list made in another
// folder, and this page's list made in another folder let no file go; a
// list of a gone page that was made here does.
TEST(CompanionFolderTest, ListsBroughtFromAnotherFolderLetNothingGo) {
  auto name = [](char digit) { return CCompanionFolder::DerivedName(QByteArray(32, digit), "jpg", 8, 8); };
  auto ids = [](const QByteArray& path) {
    struct stat status {};
    stat(path.constData(), &status);
    return QByteArray::number(static_cast<quint64>(status.st_dev)) + ' ' +
           QByteArray::number(static_cast<quint64>(status.st_ino));
  };
  {
    SCOPED_TRACE("another page's folder renamed into this one's place");
    CTempFolder temp;
    temp.WriteFile("web/other.htm", "page");
    CCompanionFolder other(temp.PathOf("web/other.htm"));
    QString reason;
    ASSERT_TRUE(RunOnce(other, name('a'), &reason)) << reason.toStdString();
    ASSERT_EQ(rename(other.Path().constData(), temp.PathOf("web/index_files").constData()), 0);
    CCompanionFolder index(temp.PathOf("web/index.htm"));
    ASSERT_TRUE(RunOnce(index, name('b'), &reason)) << reason.toStdString();
    std::vector<QByteArray> expected = {CCompanionFolder::kMarkerName, other.UsesName(), index.UsesName(), name('a'),
                                        name('b')};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CTempFolder::SortedNames(index.Path()), expected);
  }
  struct SRow {
    const char* m_name;
    bool m_bOwnList;     // the list is this page's own; else a gone page's that shared the folder
    bool m_bMadeHere;    // it records this folder
    bool m_bGoes;        // its file goes
  };
  const SRow rows[] = {
      {"a gone page's list, made here", false, true, true},
      {"a gone page's list, made in another folder", false, false, false},
      {"this page's list, made in another folder", true, false, false},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CTempFolder temp;
    CCompanionFolder index(temp.PathOf("web/index.htm"));
    QString reason;
    ASSERT_TRUE(RunOnce(index, name('b'), &reason)) << reason.toStdString();
    temp.WriteFile("web/index_files/" + name('c'), "x");
    const QByteArray companion = row.m_bMadeHere ? ids(index.Path()) : QByteArray("1 2");
    const QByteArray page = row.m_bOwnList ? "index.htm" : "index.html";
    const QByteArray list = row.m_bOwnList ? index.UsesName() : QByteArray(".pemtar-uses-gone");
    temp.WriteFile("web/index_files/" + list, "page " + page + "\nfolder " + ids(temp.PathOf("web")) +
                                                   "\ncompanion " + companion + '\n' + name('c') + '\n');
    QString warning;
    ASSERT_TRUE(RunOnce(index, name('b'), &reason, &warning)) << reason.toStdString();
    EXPECT_EQ(QFile::exists(QFile::decodeName(index.PathOf(name('c')))), !row.m_bGoes);
    if (!row.m_bOwnList) {
      EXPECT_EQ(QFile::exists(QFile::decodeName(index.PathOf(list))), !row.m_bGoes);
    }
    EXPECT_EQ(warning.isEmpty(), !row.m_bOwnList) << warning.toStdString();
  }
}

// Two paths to one page, through a link to its folder, are one page with one
// list; two page folders that reach one companion folder, through a bind
// mount, keep a list each.
TEST(CompanionFolderTest, ListsAreKeyedByThePagesOwnFolder) {
  auto name = [](char digit) { return CCompanionFolder::DerivedName(QByteArray(32, digit), "jpg", 8, 8); };
  {
    SCOPED_TRACE("a link to the page's folder");
    CTempFolder temp;
    temp.WriteFile("real/index.htm", "page");
    temp.MakeLink("alias", temp.PathOf("real"));
    CCompanionFolder real(temp.PathOf("real/index.htm"));
    CCompanionFolder alias(temp.PathOf("alias/index.htm"));
    QString reason;
    ASSERT_TRUE(RunOnce(real, name('a'), &reason)) << reason.toStdString();
    ASSERT_TRUE(RunOnce(alias, name('b'), &reason)) << reason.toStdString();
    EXPECT_EQ(real.UsesName(), alias.UsesName());
    EXPECT_EQ(CTempFolder::SortedNames(temp.PathOf("real/index_files")),
              (std::vector<QByteArray>{CCompanionFolder::kMarkerName, real.UsesName(), name('b')}));
  }
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  CTempFolder temp;
  temp.WriteFile("one/index.htm", "page");
  temp.WriteFile("two/index.htm", "page");
  temp.MakeFolder("two/index_files");
  const int result = RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 10;
    CCompanionFolder one(temp.PathOf("one/index.htm"));
    if (!one.Prepare(nullptr)) return 11;
    one.Close();
    if (mount(one.Path().constData(), temp.PathOf("two/index_files").constData(), nullptr, MS_BIND, nullptr) != 0)
      return 10;
    CCompanionFolder two(temp.PathOf("two/index.htm"));
    QString reason;
    if (!RunOnce(one, name('a'), &reason) || !RunOnce(two, name('b'), &reason)) return 12;
    if (one.UsesName() == two.UsesName()) return 13;
    if (!RunOnce(one, name('a'), &reason)) return 12;
    return QFile::exists(QFile::decodeName(one.PathOf(name('b')))) ? 0 : 14;
  });
  if (result == 10) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(result, 0);
}

// A list of the older form, named after the page alone, still keeps what
// the page shows, and gives way to the page's new list.
TEST(CompanionFolderTest, ListsOfTheOlderFormAreStillRead) {
  CTempFolder temp;
  temp.WriteFile("index.htm", "page");
  temp.WriteFile("index.html", "page");
  auto name = [](char digit) { return CCompanionFolder::DerivedName(QByteArray(32, digit), "jpg", 8, 8); };
  temp.WriteFile("index_files/.pemtar-page-files");
  temp.WriteFile("index_files/.pemtar-uses-index.htm", "page index.htm\n" + name('a') + '\n');
  temp.WriteFile("index_files/.pemtar-uses-index.html", "page index.html\n" + name('b') + '\n');
  for (char digit : {'a', 'b'}) temp.WriteFile("index_files/" + name(digit), "x");
  CCompanionFolder folder(temp.PathOf("index.htm"));
  QString reason;
  ASSERT_TRUE(folder.Prepare(&reason)) << reason.toStdString();
  // Until the page is in place, its list names what the page that stands shows.
  ASSERT_TRUE(folder.RecordUses({name('c')}, &reason)) << reason.toStdString();
  temp.WriteFile("index_files/" + name('c'), "x");
  EXPECT_EQ(folder.Prune({name('c')}), 2);
  std::vector<QByteArray> expected = {CCompanionFolder::kMarkerName, ".pemtar-uses-index.html", folder.UsesName(),
                                      name('b'), name('c')};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(CTempFolder::SortedNames(folder.Path()), expected);
}

// One run at a time holds the folder: another one waits, says so and may be
// cancelled, or is told at once that the folder is busy.
TEST(CompanionFolderTest, ASecondRunWaitsForTheFolder) {
  CTempFolder temp;
  CCompanionFolder first(temp.PathOf("index.htm"));
  CCompanionFolder second(temp.PathOf("index.html"));
  ASSERT_TRUE(first.Prepare(nullptr));
  QString reason;
  EXPECT_EQ(second.Prepare(nullptr, false, &reason), CCompanionFolder::EOpen::Busy);
  EXPECT_EQ(reason, QString::fromLatin1(CCompanionFolder::kBusy));

  CScriptedProgressFactory progress;
  progress.CancelAtPoll(3);
  {
    const std::unique_ptr<IProgressWindow> window = progress.CreateProgressWindow();
    EXPECT_EQ(second.Prepare(window.get(), true, &reason), CCompanionFolder::EOpen::Cancelled);
  }
  EXPECT_EQ(progress.PollCount(), 3);
  EXPECT_EQ(std::count(progress.Events().begin(), progress.Events().end(),
                       std::string("1:status ") + CCompanionFolder::kWaitingStatus),
            1);
  EXPECT_EQ(first.Prune({}), 0);
  EXPECT_EQ(second.Prepare(nullptr, false, &reason), CCompanionFolder::EOpen::Ready) << reason.toStdString();
  // A page that now uses nothing drops its list, so its files go.
  const QByteArray made = CCompanionFolder::DerivedName(kKey, "jpg", 2, 2);
  second.Close();
  ASSERT_TRUE(RunOnce(first, made, &reason)) << reason.toStdString();
  EXPECT_EQ(first.OpenExisting(nullptr, false, &reason), CCompanionFolder::EOpen::Ready);
  EXPECT_EQ(first.DropUses(), 1);
  EXPECT_EQ(CTempFolder::SortedNames(first.Path()), std::vector<QByteArray>{CCompanionFolder::kMarkerName});
  CCompanionFolder elsewhere(temp.PathOf("other.htm"));
  EXPECT_EQ(elsewhere.OpenExisting(nullptr, false, &reason), CCompanionFolder::EOpen::Absent);
  EXPECT_FALSE(QFile::exists(QFile::decodeName(elsewhere.Path())));
}

// Makers that stop the process, as SIGTERM would, in the middle of their
// work: the first `m_nWhole` calls finish, the next one is cut short.
class CStoppingThumbnails : public IThumbnailMaker {
 public:
  explicit CStoppingThumbnails(int whole) : m_nWhole(whole) {}
  SThumbnail MakeThumbnail(int, int box, int destination, const std::atomic<bool>*, int) override {
    EXPECT_EQ(write(destination, "jpeg", 4), 4);
    if (m_calls++ == m_nWhole) raise(SIGTERM);
    SThumbnail made;
    made.m_result = EThumbnail::Made;
    made.m_nWidth = box;
    made.m_nHeight = box / 2;
    return made;
  }

 private:
  int m_nWhole;
  int m_calls = 0;
};

class CStoppingPlayables : public IPlayableMaker {
 public:
  explicit CStoppingPlayables(int whole) : m_nWhole(whole) {}
  QStringList MissingPackages() const override { return {}; }
  SPlayable MakePlayable(int, const QByteArray&, EPlayableKind, INewFileFolder& folder, const QByteArray& key, int,
                         const std::atomic<bool>*) const override {
    SPlayable playable;
    CNewFile copy(folder, CCompanionFolder::DerivedName(key, "ogg"));
    EXPECT_EQ(write(copy.Fd(), "ogg", 3), 3);
    if (m_calls++ == m_nWhole) raise(SIGTERM);
    playable.m_sPlay = CCompanionFolder::DerivedName(key, "ogg");
    if (copy.Publish(playable.m_sPlay)) playable.m_nResult = SPlayable::eCopy;
    return playable;
  }

 private:
  int m_nWhole;
  mutable int m_calls = 0;
};

// A stop signal in the middle of either step removes the run's new files
// and a folder it made and left with nothing in it; what was published
// stays, in a folder that is still the program's.
TEST(CompanionFolderTest, AStopSignalInAStepLeavesNoUnfinishedFile) {
  struct SRow {
    const char* m_name;
    bool m_bPlayers;
    int m_nWhole;
    bool m_bFolderBefore;
    size_t m_nLeft;  // the files left in the folder, the marker included; 0 for no folder
  };
  const SRow rows[] = {
      {"thumbnails, at the first", false, 0, false, 0},
      {"thumbnails, at the third", false, 2, false, 3},
      {"thumbnails, in a folder that was there", false, 0, true, 1},
      {"players, at the first", true, 0, false, 0},
      {"players, at the second", true, 1, false, 2},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CTempFolder temp;
    std::vector<QByteArray> sources;
    for (int i = 0; i < 4; ++i)
      sources.push_back(temp.WriteFile("in/" + QByteArray::number(i) + (row.m_bPlayers ? ".mp3" : ".jpg"),
                                       row.m_bPlayers ? "ID3\x03" : "\xFF\xD8\xFF\xE0"));
    if (row.m_bFolderBefore) temp.WriteFile("web/index_files/.pemtar-page-files");
    const pid_t child = fork();
    if (child == 0) {
      CStopSignals::Install();
      CStoppingThumbnails thumbnails(row.m_nWhole);
      CStoppingPlayables playables(row.m_nWhole);
      SPageSettings settings;
      (row.m_bPlayers ? settings.m_bPlayer : settings.m_bThumbnail) = 1;
      CPageMedia media(temp.PathOf("web/index.htm"), settings, SMediaMakers{&thumbnails, &playables}, 1);
      CScriptedProgressFactory progress;
      const std::unique_ptr<IProgressWindow> window = progress.CreateProgressWindow();
      media.Make(CFileList(sources), *window, 100);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const QByteArray folder = temp.PathOf("web/index_files");
    if (row.m_nLeft == 0) {
      EXPECT_FALSE(QFile::exists(QFile::decodeName(folder)));
      EXPECT_TRUE(QFile::exists(QFile::decodeName(temp.PathOf("web"))));
      continue;
    }
    const std::vector<QByteArray> left = CTempFolder::SortedNames(folder);
    EXPECT_EQ(left.size(), row.m_nLeft);
    EXPECT_EQ(left.front(), QByteArray(CCompanionFolder::kMarkerName));
    for (const QByteArray& name : left)
      EXPECT_TRUE(name == CCompanionFolder::kMarkerName || CCompanionFolder::ParseDerivedName(name, nullptr))
          << name.constData();
  }
}

// Makers that send the process Ctrl-C's signal as the step's first file
// is made, while the other threads go on making theirs.
std::atomic<bool> g_bInterrupted{false};

void InterruptOnce() {
  if (!g_bInterrupted.exchange(true)) kill(getpid(), SIGINT);
}

class CInterruptingThumbnails : public IThumbnailMaker {
 public:
  SThumbnail MakeThumbnail(int, int box, int destination, const std::atomic<bool>*, int) override {
    InterruptOnce();
    SThumbnail made;
    made.m_result = write(destination, "jpeg", 4) == 4 ? EThumbnail::Made : EThumbnail::WriteFailed;
    made.m_nWidth = box;
    made.m_nHeight = box;
    return made;
  }
};

class CInterruptingPlayables : public IPlayableMaker {
 public:
  QStringList MissingPackages() const override { return {}; }
  SPlayable MakePlayable(int, const QByteArray&, EPlayableKind, INewFileFolder& folder, const QByteArray& key, int,
                         const std::atomic<bool>*) const override {
    SPlayable playable;
    CNewFile copy(folder, CCompanionFolder::DerivedName(key, "ogg"));
    InterruptOnce();
    if (!copy.IsOpen() || write(copy.Fd(), "ogg", 3) != 3) return playable;
    playable.m_sPlay = CCompanionFolder::DerivedName(key, "ogg");
    if (copy.Publish(playable.m_sPlay)) playable.m_nResult = SPlayable::eCopy;
    return playable;
  }
};

class CInterruptingFacts : public IFactsReader {
 public:
  EFactsRead ReadFacts(int, EFileKind, SMediaFacts* facts, const std::atomic<bool>*, SMediaTags*,
                       SFactsNote*) override {
    InterruptOnce();
    facts->m_nWidth = facts->m_nHeight = 1;
    return EFactsRead::Read;
  }
};

// Ctrl-C as each step makes its first file, on several threads, many times
// over: once the stop is taken no file is made, and none that was begun is
// left behind, whatever the moment.
TEST(CompanionFolderTest, ACtrlCAtAStepsFirstFileLeavesNothingUnfinished) {
  constexpr int kRounds = 50;
  for (const char* step : {"thumbnails", "players", "facts"}) {
    SCOPED_TRACE(step);
    CTempFolder temp;
    std::vector<QByteArray> sources;
    const bool bPlayers = strcmp(step, "players") == 0;
    for (int i = 0; i < 16; ++i)
      sources.push_back(temp.WriteFile("in/" + QByteArray::number(i) + (bPlayers ? ".mp3" : ".jpg"),
                                       bPlayers ? "ID3\x03" : "\xFF\xD8\xFF\xE0"));
    // A folder that was there, so it stays for what is left in it to be seen.
    temp.WriteFile("web/index_files/.pemtar-page-files");
    int interrupted = 0;
    for (int round = 0; round < kRounds; ++round) {
      const pid_t child = fork();
      if (child == 0) {
        CStopSignals::Install();
        CInterruptingThumbnails thumbnails;
        CInterruptingPlayables playables;
        CInterruptingFacts facts;
        SPageSettings settings;
        settings.m_bThumbnail = strcmp(step, "thumbnails") == 0;
        settings.m_bPlayer = bPlayers;
        settings.m_bDimensions = strcmp(step, "facts") == 0;
        CPageMedia media(temp.PathOf("web/index.htm"), settings, SMediaMakers{&thumbnails, &playables, &facts}, 4);
        CScriptedProgressFactory progress;
        const std::unique_ptr<IProgressWindow> window = progress.CreateProgressWindow();
        media.Make(CFileList(sources), *window, 100);
        // The stop may still be tidying up on another thread, and ends the
        // process once it has.
        if (g_bInterrupted.load()) sleep(10);
        _exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ++interrupted;
      for (const QByteArray& name : CTempFolder::SortedNames(temp.PathOf("web/index_files"))) {
        ASSERT_TRUE(name == CCompanionFolder::kMarkerName || CCompanionFolder::ParseDerivedName(name, nullptr))
            << "round " << round << ": " << name.constData();
        // Each round makes every file again.
        if (name != CCompanionFolder::kMarkerName) unlink(temp.PathOf("web/index_files/" + name).constData());
      }
    }
    EXPECT_EQ(interrupted, kRounds);
  }
}

}  // namespace
