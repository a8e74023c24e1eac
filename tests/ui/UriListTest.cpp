/*
 * Runs one URI list of accepted and rejected entries through CUriList::LocalPaths and checks the
 * exact paths, in list order.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QSysInfo>

#include "ui/UriList.h"

namespace {

TEST(UriListTest, FileUrlsBecomeTheirBytesAndEverythingElseIsLeftOut) {
  // A file URL may name this very machine, so the host is read at run time; elsewhere.invalid must
  // be dropped.
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  const QByteArray list = "# a comment\r\n"
                          "file:///home/u/a%20b.jpg\r\n"
                          "file:///home/u/%E6%97%A5%E6%9C%AC.jpg\r\n"
                          "file:///home/u/bad%FF.jpg\r\n"
                          "FILE://localhost/home/u/x%23y%3Fz.gif\r\n"
                          "file://" + host + "/home/u/here.png\r\n"
                          "file:/home/u/short.mid\n"
                          "file:///home/u/query.jpg?x#frag\r\n"
                          "file://elsewhere.invalid/home/u/remote.jpg\r\n"
                          "http://example.invalid/a.jpg\r\n"
                          "file:relative.jpg\r\n"
                          "\r\n";
  // Escapes decode after the URL is split: %23 and %3F stay in the name as # and ?, while a
  // literal ?x#frag is cut off. %FF is not valid UTF-8, so paths are compared as raw bytes.
  const std::vector<QByteArray> expected = {
      "/home/u/a b.jpg", "/home/u/\xE6\x97\xA5\xE6\x9C\xAC.jpg", "/home/u/bad\xFF.jpg",
      "/home/u/x#y?z.gif", "/home/u/here.png", "/home/u/short.mid", "/home/u/query.jpg",
  };
  EXPECT_EQ(CUriList::LocalPaths(list), expected);
}

}  // namespace
