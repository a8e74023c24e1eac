#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "TempFolder.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"

namespace {

using Paths = std::vector<QByteArray>;

SMainChoices FirstRunChoices() {
  SMainChoices choices;
  choices.m_bEx_jpg = 1;
  choices.m_bFile_SubAll = 1;
  return choices;
}

SMainChoices AllBox(int bFile_SubAll) {
  SMainChoices choices;
  choices.m_bEx_All = 1;
  choices.m_bFile_SubAll = bFile_SubAll;
  return choices;
}

Paths Concat(std::initializer_list<Paths> parts) {
  Paths all;
  for (const Paths& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What the scan must yield for a folder: each name's expected entries, in the
// order readdir gives the names. Every name of the folder must be given.
Paths InReaddirOrder(const QByteArray& folder, const std::map<QByteArray, Paths>& byName) {
  const Paths names = CTempFolder::ReaddirNames(folder);
  Paths sortedNames = names;
  std::sort(sortedNames.begin(), sortedNames.end());
  Paths givenNames;
  for (const auto& [name, paths] : byName) givenNames.push_back(name);
  EXPECT_EQ(sortedNames, givenNames) << "the expectation names other entries than " << folder.constData();
  Paths expected;
  for (const QByteArray& name : names) {
    const auto found = byName.find(name);
    if (found != byName.end()) expected.insert(expected.end(), found->second.begin(), found->second.end());
  }
  return expected;
}

class DropIntakeTest : public ::testing::Test {
 protected:
  Paths Drop(const Paths& dropped, const SMainChoices& choices) {
    CExtensionFilter filter;
    filter.RefreshFilter(choices);
    Paths fileList;
    EXPECT_EQ(TakeDrop(dropped, filter, choices.m_bFile_SubAll, m_fileSystem, m_box, &fileList), 1);
    EXPECT_TRUE(m_box.Messages().empty());
    return fileList;
  }

  // drop/ holds files of several cases, a subfolder two levels deep, a
  // folder named like a picture, and a file without an extension.
  QByteArray MakeMixedTree() {
    for (const char* name : {"a.jpg", "B.JPG", "c.txt", "d.jpeg", "noext", "sub/e.jpg", "sub/f.gif", "sub/deep/g.Jpeg",
                             "holiday.jpg/h.jpg", "zz/i.jpg", "zz/j.png"}) {
      m_tmp.WriteFile(QByteArray("drop/") + name, "x");
    }
    return m_tmp.PathOf("drop");
  }

  CTempFolder m_tmp;
  CCountingFileSystem m_fileSystem;
  CRecordingMessageBox m_box;
};

TEST_F(DropIntakeTest, ScanIsDepthFirstPreOrderInReaddirOrder) {
  const QByteArray d = MakeMixedTree();
  const Paths expected = InReaddirOrder(
      d, {{"a.jpg", {d + "/a.jpg"}},
          {"B.JPG", {d + "/B.JPG"}},
          {"c.txt", {}},
          {"d.jpeg", {d + "/d.jpeg"}},
          {"noext", {}},
          {"sub", InReaddirOrder(d + "/sub",
                                 {{"e.jpg", {d + "/sub/e.jpg"}}, {"f.gif", {}}, {"deep", {d + "/sub/deep/g.Jpeg"}}})},
          {"holiday.jpg", Concat({{d + "/holiday.jpg"}, {d + "/holiday.jpg/h.jpg"}})},
          {"zz", InReaddirOrder(d + "/zz", {{"i.jpg", {d + "/zz/i.jpg"}}, {"j.png", {}}})}});
  EXPECT_EQ(Drop({d}, FirstRunChoices()), expected);
}

TEST_F(DropIntakeTest, WithoutSubfoldersOnlyDirectEntriesAreTested) {
  const QByteArray d = MakeMixedTree();
  SMainChoices choices = FirstRunChoices();
  choices.m_bFile_SubAll = 0;
  const Paths expected = InReaddirOrder(d, {{"a.jpg", {d + "/a.jpg"}},
                                            {"B.JPG", {d + "/B.JPG"}},
                                            {"c.txt", {}},
                                            {"d.jpeg", {d + "/d.jpeg"}},
                                            {"noext", {}},
                                            {"sub", {}},
                                            {"holiday.jpg", {d + "/holiday.jpg"}},
                                            {"zz", {}}});
  EXPECT_EQ(Drop({d}, choices), expected);
}

TEST_F(DropIntakeTest, AllBoxListsEveryEntryButNeverTheDroppedFolder) {
  const QByteArray d = MakeMixedTree();
  const std::map<QByteArray, Paths> direct = {{"a.jpg", {d + "/a.jpg"}},
                                              {"B.JPG", {d + "/B.JPG"}},
                                              {"c.txt", {d + "/c.txt"}},
                                              {"d.jpeg", {d + "/d.jpeg"}},
                                              {"noext", {d + "/noext"}},
                                              {"sub", {d + "/sub"}},
                                              {"holiday.jpg", {d + "/holiday.jpg"}},
                                              {"zz", {d + "/zz"}}};
  EXPECT_EQ(Drop({d}, AllBox(0)), InReaddirOrder(d, direct));

  std::map<QByteArray, Paths> deep = direct;
  deep["sub"] = Concat({{d + "/sub"},
                        InReaddirOrder(d + "/sub", {{"e.jpg", {d + "/sub/e.jpg"}},
                                                    {"f.gif", {d + "/sub/f.gif"}},
                                                    {"deep", {d + "/sub/deep", d + "/sub/deep/g.Jpeg"}}})});
  deep["holiday.jpg"] = {d + "/holiday.jpg", d + "/holiday.jpg/h.jpg"};
  deep["zz"] =
      Concat({{d + "/zz"}, InReaddirOrder(d + "/zz", {{"i.jpg", {d + "/zz/i.jpg"}}, {"j.png", {d + "/zz/j.png"}}})});
  EXPECT_EQ(Drop({d}, AllBox(1)), InReaddirOrder(d, deep));
}

TEST_F(DropIntakeTest, DropOrderIsKeptAndDuplicatesStay) {
  const QByteArray d = MakeMixedTree();
  const QByteArray deep = d + "/sub/deep";
  const Paths dropped = {d + "/a.jpg", deep, d + "/c.txt", d + "/a.jpg", deep, d + "/B.JPG"};
  const Paths expected = {d + "/a.jpg", deep + "/g.Jpeg", d + "/a.jpg", deep + "/g.Jpeg", d + "/B.JPG"};
  EXPECT_EQ(Drop(dropped, FirstRunChoices()), expected);
}

TEST_F(DropIntakeTest, EmptyFolderAddsNothing) { EXPECT_EQ(Drop({m_tmp.MakeFolder("empty")}, AllBox(1)), Paths()); }

TEST_F(DropIntakeTest, DroppedPathEndingInSlashGetsOneMore) {
  const QByteArray d = MakeMixedTree();
  EXPECT_EQ(Drop({d + "/sub/deep/"}, FirstRunChoices()), Paths{d + "/sub/deep//g.Jpeg"});
}

TEST_F(DropIntakeTest, VanishedPathIsJudgedByItsExtension) {
  const Paths dropped = {m_tmp.PathOf("gone.JPG"), m_tmp.PathOf("gone.txt"), m_tmp.PathOf("gone/")};
  EXPECT_EQ(Drop(dropped, FirstRunChoices()), Paths{m_tmp.PathOf("gone.JPG")});
}

TEST_F(DropIntakeTest, LinksAreFollowedAndABrokenLinkIsAFile) {
  m_tmp.WriteFile("other/o.jpg", "x");
  const QByteArray d = m_tmp.MakeFolder("links");
  m_tmp.MakeLink("links/dead.jpg", "no-such-target");
  m_tmp.MakeLink("links/dead", "no-such-folder");
  m_tmp.MakeLink("links/linked", "../other");
  const Paths expected =
      InReaddirOrder(d, {{"dead.jpg", {d + "/dead.jpg"}}, {"dead", {}}, {"linked", {d + "/linked/o.jpg"}}});
  EXPECT_EQ(Drop({d}, FirstRunChoices()), expected);
  EXPECT_EQ(Drop({d + "/dead.jpg", d + "/dead"}, FirstRunChoices()), Paths{d + "/dead.jpg"});
}

TEST_F(DropIntakeTest, LoopsAreListedButNotEntered) {
  const QByteArray d = m_tmp.MakeFolder("loop");
  m_tmp.MakeLink("loop/self1", ".");
  m_tmp.MakeLink("loop/self2", ".");
  m_tmp.MakeLink("loop/loop.jpg", ".");
  m_tmp.WriteFile("loop/sub/k.jpg", "x");
  m_tmp.MakeLink("loop/sub/back", "..");
  m_tmp.MakeLink("loop/sub/top", d);

  const Paths accepted = InReaddirOrder(
      d, {{"self1", {}},
          {"self2", {}},
          {"loop.jpg", {d + "/loop.jpg"}},
          {"sub", InReaddirOrder(d + "/sub", {{"k.jpg", {d + "/sub/k.jpg"}}, {"back", {}}, {"top", {}}})}});
  EXPECT_EQ(Drop({d}, FirstRunChoices()), accepted);

  const Paths all = InReaddirOrder(d, {{"self1", {d + "/self1"}},
                                       {"self2", {d + "/self2"}},
                                       {"loop.jpg", {d + "/loop.jpg"}},
                                       {"sub", Concat({{d + "/sub"},
                                                       InReaddirOrder(d + "/sub", {{"k.jpg", {d + "/sub/k.jpg"}},
                                                                                   {"back", {d + "/sub/back"}},
                                                                                   {"top", {d + "/sub/top"}}})})}});
  EXPECT_EQ(Drop({d}, AllBox(1)), all);
}

TEST_F(DropIntakeTest, FolderThatCannotBeOpenedContributesNothing) {
  CExtensionFilter filter;
  filter.RefreshFilter(AllBox(1));
  ASSERT_EQ(filter.SplitExtensionTable(m_box), 1);
  CDropIntake intake(m_fileSystem, filter, 1);
  Paths fileList = {"before"};
  intake.ScanFolder(m_tmp.PathOf("vanished"), &fileList);
  EXPECT_EQ(fileList, Paths{"before"});
}

TEST_F(DropIntakeTest, LongPathsAreNotCut) {
  const QByteArray a(200, 'a');
  const QByteArray b(200, 'b');
  const QByteArray file = m_tmp.WriteFile(a + "/" + b + "/x.jpg", "x");
  ASSERT_GT(file.size(), 400);
  EXPECT_EQ(Drop({file}, FirstRunChoices()), Paths{file});
  EXPECT_EQ(Drop({m_tmp.PathOf(a)}, FirstRunChoices()), Paths{file});
}

// A chain of folders deeper than PATH_MAX can only be made, and removed,
// relative to open folders.
class CDeepChain {
 public:
  CDeepChain(const QByteArray& top, const QByteArray& name, int levels) : m_name(name) {
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
    m_fds.push_back(fd);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      ::mkdirat(fd, name.constData(), 0755);
      fd = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
      m_fds.push_back(fd);
    }
    if (fd >= 0) ::close(::openat(fd, "bottom.jpg", O_WRONLY | O_CREAT, 0644));
  }
  ~CDeepChain() {
    if (m_fds.back() >= 0) ::unlinkat(m_fds.back(), "bottom.jpg", 0);
    for (size_t i = m_fds.size() - 1; i > 0; --i) {
      ::close(m_fds[i]);
      if (m_fds[i - 1] >= 0) ::unlinkat(m_fds[i - 1], m_name.constData(), AT_REMOVEDIR);
    }
    ::close(m_fds[0]);
  }
  bool Complete() const { return std::find(m_fds.begin(), m_fds.end(), -1) == m_fds.end(); }

 private:
  QByteArray m_name;
  std::vector<int> m_fds;
};

TEST_F(DropIntakeTest, ScanStopsWhereThePathGrowsTooLong) {
  const QByteArray top = m_tmp.MakeFolder("deep");
  const QByteArray name(200, 'd');
  const int levels = PATH_MAX / (name.size() + 1) + 2;
  const CDeepChain chain(top, name, levels);
  ASSERT_TRUE(chain.Complete());

  // Every folder whose path the system takes is opened, and its one entry
  // listed; the first folder whose path is too long lists nothing.
  Paths expected;
  QByteArray folder = top;
  while (folder.size() < PATH_MAX) {
    folder += "/" + name;
    expected.push_back(folder);
  }
  ASSERT_LT(static_cast<int>(expected.size()), levels);
  EXPECT_EQ(Drop({top}, AllBox(1)), expected);
}

TEST_F(DropIntakeTest, TooManyCommasAbandonTheDropUnexamined) {
  const QByteArray d = MakeMixedTree();
  SMainChoices choices = FirstRunChoices();
  choices.m_sEx_other = QString(CExtensionFilter::kMaxCommas, QLatin1Char(','));
  CExtensionFilter filter;
  filter.RefreshFilter(choices);
  Paths fileList = {"before"};
  EXPECT_EQ(TakeDrop({d, d + "/a.jpg"}, filter, 1, m_fileSystem, m_box, &fileList), 0);
  EXPECT_EQ(fileList, Paths{"before"});
  EXPECT_EQ(m_box.Messages().size(), 2u);
  EXPECT_EQ(m_fileSystem.PathQueries(), 0);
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
