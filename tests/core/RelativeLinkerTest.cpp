/*
 * Checks the links that lead from a saved page to a file, comparing CRelativeLinker's answers byte
 * for byte. Leading folders that both paths share drop out, each folder left in the save path
 * gives one "../", and the rest of the target follows. A table covers the rules row by row, and a
 * last test takes folders thousands of levels deep.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "page/RelativeLinker.h"

namespace {

struct SLinkRow {
  const char* m_name;
  QByteArray m_savePath;
  QByteArray m_target;
  // Spaces stand in the link as they are; nothing is percent-encoded at this step.
  QByteArray m_link;
};

// Folders match as whole components, by case and from the front: "/web/ab" and "/web/a" share only
// "/web", and in "/a/x" and "/b/x" the equal "x" no longer counts. A save path without a folder
// gives the target back unchanged, as there is no folder to climb from.
const std::vector<SLinkRow> kLinkRows = {
    {"same folder", "/web/list.htm", "/web/a.jpg", "a.jpg"},
    {"subfolder", "/web/list.htm", "/web/img/b.gif", "img/b.gif"},
    {"two levels down", "/web/list.htm", "/web/img/big/b.gif", "img/big/b.gif"},
    {"parent folder", "/web/sub/list.htm", "/web/c.mid", "../c.mid"},
    {"two levels up", "/web/a/b/list.htm", "/web/c.mid", "../../c.mid"},
    {"sibling folder", "/web/pages/list.htm", "/web/music/d.mp3", "../music/d.mp3"},
    {"other top folder", "/web/list.htm", "/data/e.avi", "../data/e.avi"},
    {"case of a folder name", "/Web/list.htm", "/web/f.bmp", "../web/f.bmp"},
    {"drive-like first component", "C:/web/list.htm", "D:/data/e.avi", "../../D:/data/e.avi"},
    {"save path without a folder", "list.htm", "C:/web/h.gif", "C:/web/h.gif"},
    {"spaces in names", "/list.htm", "/web/my files/k l.jpg", "web/my files/k l.jpg"},
    {"first difference ends the comparison", "/a/x/list.htm", "/b/x/t.gif", "../../b/x/t.gif"},
    {"same share below two slashes", "//srv/share/web/list.htm", "//srv/share/img/a.jpg", "../img/a.jpg"},
    {"other server", "//srv/share/list.htm", "//other/share/a.jpg", "../../other/share/a.jpg"},
    {"component that is a prefix of the other", "/web/ab/list.htm", "/web/a/c.jpg", "../a/c.jpg"},
    {"backslash is part of a name", "/web/list.htm", "/web/img\\b\\c.gif", "img\\b\\c.gif"},
    {"backslash in a folder name", "/web\\sub/list.htm", "/web/sub/c.jpg", "../web/sub/c.jpg"},
    {"double-byte character with 0x5C", "/list.htm", "/\x95\\/a.jpg", "\x95\\/a.jpg"},
    {"linux sibling folders", "/tmp/x/web/list.htm", "/tmp/x/data/song.MID", "../data/song.MID"},
    {"linux subfolder", "/tmp/x/web/list.htm", "/tmp/x/web/photos/Beach.JPG", "photos/Beach.JPG"},
    {"linux other top folder", "/srv/list.htm", "/home/u/a.jpg", "../home/u/a.jpg"},
    {"relative save path, absolute target", "list.htm", "/home/u/a.jpg", "/home/u/a.jpg"},
};

TEST(RelativeLinkerTest, TableOfLinks) {
  const CRelativeLinker linker;
  for (const SLinkRow& row : kLinkRows) {
    SCOPED_TRACE(row.m_name);
    EXPECT_EQ(linker.RelativeLink(row.m_savePath, row.m_target), row.m_link);
  }
}

// The folders are walked once, not once per component: a chain of many
// levels gives its link in one pass.
TEST(RelativeLinkerTest, DeepChainsShareTheirWholeFolder) {
  QByteArray folder = "/top";
  for (int i = 0; i < 5000; ++i) folder += "/d";
  const CRelativeLinker linker;
  EXPECT_EQ(linker.RelativeLink(folder + "/list.htm", folder + "/x/a.jpg"), "x/a.jpg");
  // Nothing is climbed here: 5000 folders of two bytes each, "d/", and the five bytes of "a.jpg"
  // make 10005.
  EXPECT_EQ(linker.RelativeLink("/top/list.htm", folder + "/a.jpg").size(), 5000 * 2 + 5);
}

}  // namespace
