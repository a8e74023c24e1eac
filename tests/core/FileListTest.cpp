#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileListPaths.h"
#include "page/FileList.h"

namespace {

// Names a file system may hold: empty (a list read as it was written), one
// byte, bytes that are not UTF-8, control bytes, and a long one.
const std::vector<QByteArray> kAwkward = {
    "", "a", "/x/\xff\xfe name.jpg", "/x/tab\tnew\nline", "/x/日本 語.jpg", "", QByteArray(4096, 'p'), "/x/%20 #?.gif",
};

void ExpectEntries(const CFileList& list, const std::vector<QByteArray>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(list.empty(), expected.empty());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.at(i), expected[i]);
    // Its bytes go to system calls as they stand.
    EXPECT_EQ(list.at(i).data()[list.at(i).size()], '\0');
    const QByteArray shared = list.Shared(i);
    EXPECT_EQ(shared, expected[i]);
    EXPECT_EQ(shared.constData(), list.at(i).data());
  }
  EXPECT_EQ(PathsOf(list), expected);
}

TEST(FileListTest, KeepsEveryEntryAsAppended) {
  CFileList list;
  ExpectEntries(list, {});
  for (const QByteArray& path : kAwkward) list.Append(path);
  ExpectEntries(list, kAwkward);
  EXPECT_EQ(list, CFileList(kAwkward));
}

TEST(FileListTest, TruncateAndClearLeaveARightListToAppendTo) {
  CFileList list(kAwkward);
  list.Truncate(3);
  list.Append("after");
  ExpectEntries(list, {kAwkward[0], kAwkward[1], kAwkward[2], "after"});
  // Cutting at the end, or past it, keeps every entry and its folder.
  list.MarkFolder(2, 1);
  for (size_t count : {size_t(10), list.size()}) {
    list.Truncate(count);
    ExpectEntries(list, {kAwkward[0], kAwkward[1], kAwkward[2], "after"});
    ASSERT_EQ(list.FolderSpans().size(), 1u);
    EXPECT_EQ(list.FolderSpans()[0].m_end, 4u);
  }
  list.Truncate(3);
  ASSERT_EQ(list.FolderSpans().size(), 1u);
  EXPECT_EQ(list.FolderSpans()[0].m_end, 3u);
  list.Truncate(0);
  ExpectEntries(list, {});
  list.Append("again");
  list.Clear();
  list.Append("");
  ExpectEntries(list, {""});
}

TEST(FileListTest, AppendsAnotherListOrItselfAfterItsOwn) {
  CFileList list = {"one", ""};
  CFileList other(kAwkward);
  list.Append(other);
  list.Append(CFileList());
  std::vector<QByteArray> expected = {"one", ""};
  expected.insert(expected.end(), kAwkward.begin(), kAwkward.end());
  ExpectEntries(list, expected);
  list.Append(list);
  const std::vector<QByteArray> once = expected;
  expected.insert(expected.end(), once.begin(), once.end());
  ExpectEntries(list, expected);
}

// Many entries of many lengths: the buffer and the offsets are moved many
// times as they grow, and every entry must still be its own.
TEST(FileListTest, ManyEntriesSurviveTheGrowth) {
  constexpr size_t kCount = 300000;
  const auto pathOf = [](size_t i) {
    return QByteArray("/tree/") + QByteArray(static_cast<qsizetype>(i % 97), static_cast<char>('a' + i % 26)) + '/' +
           QByteArray::number(static_cast<qulonglong>(i));
  };
  CFileList list;
  list.Reserve(10, 100);
  for (size_t i = 0; i < kCount; ++i) list.Append(pathOf(i));
  ASSERT_EQ(list.size(), kCount);
  size_t i = 0;
  for (QByteArrayView entry : list) {
    if (entry != pathOf(i)) {
      ADD_FAILURE() << "entry " << i;
      break;
    }
    ++i;
  }
  EXPECT_EQ(i, kCount);
}

}  // namespace
