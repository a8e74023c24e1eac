#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "page/RelativeLinker.h"

namespace {

struct SLinkRow {
  const char* m_name;
  QByteArray m_savePath;
  QByteArray m_target;
  QByteArray m_link;
};

const std::vector<SLinkRow> kLinkRows = {
    {"same folder", "C:\\web\\list.htm", "C:\\web\\a.jpg", "a.jpg"},
    {"subfolder", "C:\\web\\list.htm", "C:\\web\\img\\b.gif", "img/b.gif"},
    {"two levels down", "C:\\web\\list.htm", "C:\\web\\img\\big\\b.gif", "img/big/b.gif"},
    {"parent folder", "C:\\web\\sub\\list.htm", "C:\\web\\c.mid", "../c.mid"},
    {"two levels up", "C:\\web\\a\\b\\list.htm", "C:\\web\\c.mid", "../../c.mid"},
    {"sibling folder", "C:\\web\\pages\\list.htm", "C:\\web\\music\\d.mp3", "../music/d.mp3"},
    {"other drive", "C:\\web\\list.htm", "D:\\data\\e.avi", "../../D:/data/e.avi"},
    {"case of a folder name", "C:\\Web\\list.htm", "C:\\web\\f.bmp", "../web/f.bmp"},
    {"case of the drive letter", "c:\\web\\list.htm", "C:\\web\\f.bmp", "../../C:/web/f.bmp"},
    {"slash in the save path", "C:/web/list.htm", "C:\\web\\g.wav", "g.wav"},
    {"save path without a folder", "list.htm", "C:\\web\\h.gif", "C:/web/h.gif"},
    {"spaces in names", "C:\\list.htm", "C:\\web\\my files\\k l.jpg", "web/my files/k l.jpg"},
    {"first difference ends the comparison", "C:\\a\\x\\list.htm", "C:\\b\\x\\t.gif", "../../b/x/t.gif"},
    {"same network share", "\\\\srv\\share\\web\\list.htm", "\\\\srv\\share\\img\\a.jpg", "../img/a.jpg"},
    {"other server", "\\\\srv\\share\\list.htm", "\\\\other\\share\\a.jpg", "../../other/share/a.jpg"},
    {"double-byte character beyond the shared part", "C:\\list.htm", "C:\\\x95\\\\a.jpg", "\x95//a.jpg"},
    {"double-byte character inside the shared part", "C:\\\x95\\\\list.htm", "C:\\\x95\\\\a.jpg", "a.jpg"},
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

}  // namespace
