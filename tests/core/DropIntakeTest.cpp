#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "FileListPaths.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "page/PageBuilder.h"
#include "page/PageFilesMarker.h"
#include "platform/LocalTime.h"
#include "platform/SystemTexts.h"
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

class DropIntakeTest : public ::testing::Test {
 protected:
  Paths Drop(const Paths& dropped, const SMainChoices& choices) {
    CExtensionFilter filter;
    filter.RefreshFilter(choices);
    CFileList fileList;
    EXPECT_EQ(TakeDrop(CFileList(dropped), filter, choices.m_bFile_SubAll, m_fileSystem, m_box, &fileList), kDropTaken);
    EXPECT_TRUE(m_box.Messages().empty());
    return PathsOf(fileList);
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

TEST_F(DropIntakeTest, ScanIsDepthFirstPreOrderInNameOrder) {
  const QByteArray d = MakeMixedTree();
  const Paths expected = {
      d + "/a.jpg",           d + "/B.JPG",     d + "/d.jpeg",  d + "/holiday.jpg", d + "/holiday.jpg/h.jpg",
      d + "/sub/deep/g.Jpeg", d + "/sub/e.jpg", d + "/zz/i.jpg"};
  EXPECT_EQ(Drop({d}, FirstRunChoices()), expected);
}

TEST_F(DropIntakeTest, WithoutSubfoldersOnlyDirectEntriesAreTested) {
  const QByteArray d = MakeMixedTree();
  SMainChoices choices = FirstRunChoices();
  choices.m_bFile_SubAll = 0;
  EXPECT_EQ(Drop({d}, choices), (Paths{d + "/a.jpg", d + "/B.JPG", d + "/d.jpeg", d + "/holiday.jpg"}));
}

TEST_F(DropIntakeTest, AllBoxListsEveryEntryButNeverTheDroppedFolder) {
  const QByteArray d = MakeMixedTree();
  EXPECT_EQ(Drop({d}, AllBox(0)), (Paths{d + "/a.jpg", d + "/B.JPG", d + "/c.txt", d + "/d.jpeg", d + "/holiday.jpg",
                                         d + "/noext", d + "/sub", d + "/zz"}));
  const Paths deep = {d + "/a.jpg",       d + "/B.JPG",
                      d + "/c.txt",       d + "/d.jpeg",
                      d + "/holiday.jpg", d + "/holiday.jpg/h.jpg",
                      d + "/noext",       d + "/sub",
                      d + "/sub/deep",    d + "/sub/deep/g.Jpeg",
                      d + "/sub/e.jpg",   d + "/sub/f.gif",
                      d + "/zz",          d + "/zz/i.jpg",
                      d + "/zz/j.png"};
  EXPECT_EQ(Drop({d}, AllBox(1)), deep);
}

// Names compare by their bytes with the ASCII letters upper-cased, then by
// their raw bytes; nothing else is folded, and invalid UTF-8 sorts by bytes.
TEST_F(DropIntakeTest, EntriesComeInNameOrder) {
  const Paths inOrder = {
      "!x", "-a", ".a", "0",                                     // punctuation and digits before letters
      "A", "a", "a.jpg",                                         // a tie in case goes by the raw bytes
      "AB", "Ab", "aB", "ab",                                    // and so does every mix of cases
      "az", "a[", "a_b",                                         // "[" and "_" come after every letter
      "b", "IMG_10.jpg", "img_2.jpg", "IMG_9.jpg",               // digits compare as bytes
      "PICTURE_1999.jpg", "picture_19990.jpg",                   // long names, alike in eight bytes
      "PICTURE_2000_000", "PICTURE_2000_0001", "Picture_2000_0001A",  // and in sixteen
      "picture_2000_0001a", "PICTURE_2000_0001b", "Z", "z",
      "~", "\x80", "\xC3\x89", "\xC3\xA9", "\xC3\xA9z", "\xFF",  // no folding beyond ASCII
  };
  const QByteArray d = m_tmp.MakeFolder("names");
  for (auto name = inOrder.rbegin(); name != inOrder.rend(); ++name) m_tmp.WriteFile("names/" + *name);
  Paths expected;
  for (const QByteArray& name : inOrder) expected.push_back(d + "/" + name);
  EXPECT_EQ(Drop({d}, AllBox(0)), expected);
  for (size_t i = 0; i + 1 < inOrder.size(); ++i) {
    EXPECT_TRUE(ComesBefore(inOrder[i], inOrder[i + 1])) << i;
    EXPECT_FALSE(ComesBefore(inOrder[i + 1], inOrder[i])) << i;
  }
}

// The scan sorts on keys of a name's first sixteen bytes, eight to a number,
// so names alike up to either side of bytes 8 and 16 are where a key can go
// wrong; the plain comparison of the folded names decides here.
TEST_F(DropIntakeTest, NameOrderHoldsOnRandomNamesAroundTheKeysEdges) {
  const auto folded = [](const QByteArray& name) {
    std::string text(name.constData(), static_cast<size_t>(name.size()));
    for (char& byte : text) byte = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
    return text;
  };
  const auto before = [&folded](const QByteArray& a, const QByteArray& b) {
    const auto byBytes = [](const std::string& x, const std::string& y) {
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
        return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
      });
    };
    const std::string fa = folded(a), fb = folded(b);
    if (fa != fb) return byBytes(fa, fb);
    return byBytes(a.toStdString(), b.toStdString());
  };
  const char alphabet[] = {'a', 'A', 'b', 'B', '0', '_', '~', '.', '\x80', '\xff'};
  std::mt19937 random(20240807);
  const auto pick = [&] { return alphabet[random() % sizeof alphabet]; };
  for (int round = 0; round < 6; ++round) {
    std::set<QByteArray> names;
    for (int p = 0; p < 12; ++p) {
      QByteArray prefix;
      const int length = 6 + static_cast<int>(random() % 5) + (p % 2 ? 8 : 0);  // 6 to 10, 14 to 18
      for (int i = 0; i < length; ++i) prefix.append(pick());
      for (int n = 0; n < 12; ++n) {
        QByteArray name = prefix;
        const int more = static_cast<int>(random() % 4);
        for (int i = 0; i < more; ++i) name.append(pick());
        // Case apart in one byte near the edge, the rest alike.
        if (n % 3 == 0 && name.size() > 8) name[7 + static_cast<int>(random() % 2)] = random() % 2 ? 'A' : 'a';
        names.insert(name);
      }
    }
    const QByteArray folder = "random" + QByteArray::number(round);
    const QByteArray d = m_tmp.MakeFolder(folder);
    for (const QByteArray& name : names) m_tmp.WriteFile(folder + "/" + name);
    std::vector<QByteArray> expected(names.begin(), names.end());
    std::sort(expected.begin(), expected.end(), before);
    for (QByteArray& name : expected) name = d + "/" + name;
    ASSERT_EQ(Drop({d}, AllBox(0)), expected) << "round " << round;
  }
}

// A page's folder of thumbnails, known by its marker, would list the page's
// own thumbnails as photos on the next page.
TEST_F(DropIntakeTest, APageFolderOfFilesIsNeitherListedNorEntered) {
  for (const char* name : {"a.jpg", "index.htm", "index_files/k_320x240.jpg", "index_files/.pemtar-page-files",
                           "old.jpg/.pemtar-page-files", "old.jpg/m.jpg", "sub/index_files/.pemtar-page-files",
                           "sub/index_files/n.jpg", "sub/o.jpg", "other_files/p.jpg"}) {
    m_tmp.WriteFile(QByteArray("drop/") + name, "x");
  }
  const QByteArray d = m_tmp.PathOf("drop");
  EXPECT_EQ(Drop({d}, FirstRunChoices()), (Paths{d + "/a.jpg", d + "/other_files/p.jpg", d + "/sub/o.jpg"}));
  EXPECT_EQ(Drop({d}, AllBox(0)), (Paths{d + "/a.jpg", d + "/index.htm", d + "/other_files", d + "/sub"}));
  EXPECT_EQ(Drop({d}, AllBox(1)), (Paths{d + "/a.jpg", d + "/index.htm", d + "/other_files", d + "/other_files/p.jpg",
                                         d + "/sub", d + "/sub/o.jpg"}));
  EXPECT_EQ(Drop({d + "/index_files", d + "/old.jpg"}, AllBox(1)), Paths());
  // A file taken from one by name is the user's choice.
  EXPECT_EQ(Drop({d + "/index_files/k_320x240.jpg"}, FirstRunChoices()), Paths{d + "/index_files/k_320x240.jpg"});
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
  EXPECT_EQ(Drop({d}, FirstRunChoices()), (Paths{d + "/dead.jpg", d + "/linked/o.jpg"}));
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

  EXPECT_EQ(Drop({d}, FirstRunChoices()), (Paths{d + "/loop.jpg", d + "/sub/k.jpg"}));
  EXPECT_EQ(Drop({d}, AllBox(1)), (Paths{d + "/loop.jpg", d + "/self1", d + "/self2", d + "/sub", d + "/sub/back",
                                         d + "/sub/k.jpg", d + "/sub/top"}));
}

// Each level links twice to the next, so a walk that only watches its own
// chain of folders doubles its work at every level. The last level links back
// to the folder that holds the whole web, as a link to "/" would.
TEST_F(DropIntakeTest, LinkWebIsWalkedOncePerDroppedFolder) {
  const int levels = 25;
  for (int i = 0; i < levels; ++i) {
    const QByteArray level = "n" + QByteArray::number(i);
    m_tmp.WriteFile(level + "/p.jpg", "x");
    if (i + 1 == levels) continue;
    const QByteArray next = "../n" + QByteArray::number(i + 1);
    m_tmp.MakeLink(level + "/a", next);
    m_tmp.MakeLink(level + "/b", next);
  }
  m_tmp.MakeLink("n" + QByteArray::number(levels - 1) + "/top", m_tmp.Path());

  const QByteArray n0 = m_tmp.PathOf("n0");
  Paths once;
  for (int depth = levels - 1; depth >= 0; --depth) {
    QByteArray path = n0;
    for (int i = 0; i < depth; ++i) path += "/a";
    once.push_back(path + "/p.jpg");
  }
  EXPECT_EQ(Drop({n0}, FirstRunChoices()), once);
  // Dropped twice, the folder is listed twice.
  EXPECT_EQ(Drop({n0, n0}, FirstRunChoices()), Concat({once, once}));
}

// A dropped folder that is gone by the time it is opened adds nothing, and
// is named as not read.
TEST_F(DropIntakeTest, FolderThatCannotBeOpenedContributesNothing) {
  class CGoneBeforeOpened : public CCountingFileSystem {
   public:
    bool IsFolder(const QByteArray&, SFolderId*) override { return true; }
  } fileSystem;
  CExtensionFilter filter;
  filter.RefreshFilter(AllBox(1));
  ASSERT_EQ(filter.SplitExtensionTable(m_box), 1);
  Paths unread;
  CDropIntake intake(fileSystem, filter, 1, [&](const QByteArray& folder, const QString& reason) {
    unread.push_back(folder);
    EXPECT_FALSE(reason.isEmpty());
  });
  const QByteArray vanished = m_tmp.PathOf("vanished");
  CFileList fileList = {"before"};
  intake.TakePaths({vanished}, &fileList);
  EXPECT_EQ(PathsOf(fileList), Paths{"before"});
  EXPECT_EQ(unread, Paths{vanished});
}

// Memory that runs out during a drop abandons it with the write-failure
// message, and the list is as it was before the drop.
TEST_F(DropIntakeTest, OutOfMemoryAbandonsTheDrop) {
  const QByteArray d = MakeMixedTree();
  m_fileSystem.RunOutOfMemoryIn(CCountingFileSystem::kOpenFolder);
  CExtensionFilter filter;
  filter.RefreshFilter(FirstRunChoices());
  CFileList fileList = {"before"};
  EXPECT_EQ(TakeDrop({d + "/a.jpg", d}, filter, 1, m_fileSystem, m_box, &fileList), kDropOutOfMemory);
  EXPECT_EQ(PathsOf(fileList), Paths{"before"});
  ASSERT_EQ(m_box.Messages().size(), 1u);
  EXPECT_EQ(m_box.Messages()[0].m_text,
            QString::fromUtf8(SystemTexts::kWriteFailed) + QStringLiteral("\nout of memory"));
  EXPECT_EQ(m_box.Messages()[0].m_caption, QString::fromUtf8(SystemTexts::kCaptionError3));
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
// relative to open folders. Each level holds the next, an empty folder "e"
// and a picture "p.jpg".
class CDeepChain {
 public:
  CDeepChain(const QByteArray& top, int levels) {
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
    m_fds.push_back(fd);
    for (int i = 0; i <= levels && fd >= 0; ++i) {
      ::mkdirat(fd, "e", 0755);
      ::close(::openat(fd, "p.jpg", O_WRONLY | O_CREAT, 0644));
      if (i == levels) break;
      ::mkdirat(fd, "d", 0755);
      fd = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      m_fds.push_back(fd);
    }
  }
  ~CDeepChain() {
    for (size_t i = m_fds.size(); i-- > 0;) {
      if (m_fds[i] < 0) continue;
      ::unlinkat(m_fds[i], "p.jpg", 0);
      ::unlinkat(m_fds[i], "e", AT_REMOVEDIR);
      if (i + 1 < m_fds.size()) ::unlinkat(m_fds[i], "d", AT_REMOVEDIR);
      ::close(m_fds[i]);
    }
  }
  bool Complete() const { return std::find(m_fds.begin(), m_fds.end(), -1) == m_fds.end(); }

 private:
  std::vector<int> m_fds;
};

// Far deeper than a path may be long, and than a process may hold folders
// open: every level is listed, and every status is read for the page.
TEST_F(DropIntakeTest, FiveThousandLevelsAreAllListedAndBuilt) {
  const QByteArray top = m_tmp.MakeFolder("deep");
  const int levels = 5000;
  const CDeepChain chain(top, levels);
  ASSERT_TRUE(chain.Complete());

  // In name order "d" comes before "e" and "p.jpg", so the deepest picture
  // comes first.
  Paths expected;
  QByteArray bottom = top;
  for (int i = 0; i < levels; ++i) bottom += "/d";
  ASSERT_GT(bottom.size(), PATH_MAX);
  for (int depth = levels; depth >= 0; --depth) expected.push_back(bottom.left(top.size() + 2 * depth) + "/p.jpg");
  const Paths found = Drop({top}, FirstRunChoices());
  EXPECT_EQ(found, expected);

  CScriptedProgressFactory progress;
  CRecordingMessageBox box;
  CPageBuilder builder(SystemFileSystem(), SystemLocalTime(), progress, box, ECodePage::Utf8);
  const QByteArray page = builder.BuildPage(CFileList(found), top + "/list.htm", "", 0, 0, 1, 0, 0);
  EXPECT_EQ(page.count("<TABLE"), levels + 1);
  EXPECT_EQ(page.count(SystemTexts::kSizeLabel), levels + 1);
}

// Folders read ahead on other threads give the list that one thread reading
// them in turn gives, also where the tree is deeper than the folders read
// ahead or held open at once, wide at the top, with a page's own folder and
// a link back up, and under a descriptor limit far below the default.
TEST_F(DropIntakeTest, FoldersReadAheadGiveTheSameList) {
  const QByteArray top = m_tmp.MakeFolder("tree");
  for (int i = 0; i < 150; ++i) {
    for (int j = 0; j < 3; ++j) m_tmp.WriteFile("tree/w" + QByteArray::number(i) + "/p" + QByteArray::number(j) + ".jpg");
  }
  QByteArray level = "tree";
  for (int depth = 0; depth < 300; ++depth) {
    m_tmp.WriteFile(level + "/p.jpg");
    m_tmp.MakeFolder(level + "/e.jpg");
    if (depth % 50 == 7) m_tmp.WriteFile(level + "/own/" + kPageFilesMarker);
    if (depth % 50 == 9) {
      ASSERT_EQ(::symlink("..", m_tmp.PathOf(level + "/up").constData()), 0);
    }
    level += "/d";
  }
  ASSERT_TRUE(SystemFileSystem().IsThreadSafe());
  ASSERT_FALSE(m_fileSystem.IsThreadSafe());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit limit = {256, 256};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    CExtensionFilter filter;
    filter.RefreshFilter(AllBox(1));
    CFileList inTurn;
    CFileList readAhead;
    CRecordingMessageBox box;
    const bool bTaken = TakeDrop({top, top + "/w3"}, filter, 1, m_fileSystem, box, &inTurn) == kDropTaken &&
                        TakeDrop({top, top + "/w3"}, filter, 1, SystemFileSystem(), box, &readAhead) == kDropTaken;
    // Some 300 levels with four entries each, and the wide top.
    ::_exit(bTaken && box.Messages().empty() && inTurn.size() > 1500 && readAhead == inTurn ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST_F(DropIntakeTest, TooManyCommasAbandonTheDropUnexamined) {
  const QByteArray d = MakeMixedTree();
  SMainChoices choices = FirstRunChoices();
  choices.m_sEx_other = QString(CExtensionFilter::kMaxCommas, QLatin1Char(','));
  CExtensionFilter filter;
  filter.RefreshFilter(choices);
  CFileList fileList = {"before"};
  EXPECT_EQ(TakeDrop({d, d + "/a.jpg"}, filter, 1, m_fileSystem, m_box, &fileList), kDropAbandoned);
  EXPECT_EQ(PathsOf(fileList), Paths{"before"});
  EXPECT_EQ(m_box.Messages().size(), 2u);
  EXPECT_EQ(m_fileSystem.PathQueries(), 0);
}

}  // namespace
