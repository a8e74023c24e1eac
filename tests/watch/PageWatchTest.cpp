/*
 * Runs a page watch on a real temporary folder tree where only one folder can be watched, and
 * checks how the rest is kept current. The watch runs on a thread of its own and calls back into
 * the page, which records what it was made of and what it said. The test thread meanwhile creates
 * files and polls those records, so they are shared under one mutex. A byte written to a pipe ends
 * the run, and the thread is joined before its result is read.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "watch/PageWatch.h"

namespace {

// Tests the condition before the clock, so it is tried at least once and a success on the last try
// still counts.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A page of every file under one folder, its folders told as they are
// entered; it keeps what it was last made of and what it said.
class CListedPage : public IWatchedPage {
 public:
  explicit CListedPage(const QByteArray& root) : m_root(root) {}

  // Takes no lock: it reads only the root, which stays as constructed.
  int List(const FolderEntered& entered, CFileList* fileList) override {
    Walk(m_root, entered, fileList);
    return 0;
  }
  int Make(const CFileList& fileList, bool) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_made.clear();
    // The views own no bytes, so each path is copied to outlast the list.
    for (QByteArrayView path : fileList) m_made.push_back(path.toByteArray());
    ++m_nMade;
    return 0;
  }
  void SetBusy(bool) override {}
  void Say(const QString& line) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_said << line;
  }

  int Made() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nMade;
  }
  bool Shows(const QByteArray& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_made.begin(), m_made.end(), path) != m_made.end();
  }
  QStringList Said() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_said;
  }

 private:
  // Goes depth first and announces a folder before reading it. A folder that cannot be examined or
  // opened adds nothing.
  static void Walk(const QByteArray& folder, const FolderEntered& entered, CFileList* fileList) {
    struct stat status;
    if (stat(folder.constData(), &status) != 0) return;
    entered(folder, SFolderId{static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)});
    DIR* listing = opendir(folder.constData());
    if (!listing) return;
    std::vector<QByteArray> names;
    while (const dirent* entry = readdir(listing)) {
      const QByteArray name(entry->d_name);
      if (name != "." && name != "..") names.push_back(folder + '/' + name);
    }
    // Closed before going deeper, so one listing at most is open however deep the tree is.
    closedir(listing);
    // The order of readdir is unspecified; sorting makes the folders enter as tree, tree/a, tree/b
    // on each run.
    std::sort(names.begin(), names.end());
    for (const QByteArray& path : names) {
      if (stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        Walk(path, entered, fileList);
      } else {
        fileList->Append(path);
      }
    }
  }

  QByteArray m_root;
  std::mutex m_mutex;
  std::vector<QByteArray> m_made;
  int m_nMade = 0;
  QStringList m_said;
};

void Touch(const QByteArray& path) { close(open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)); }

}  // namespace

// With the system's limit reached after the first folder, the limit is said
// once, with the command that raises it; a folder left unwatched is then
// kept current by the rescan at the interval, a watched one still by its
// events, and a rescan that finds nothing new makes no page.
TEST(PageWatchTest, WatchLimitFallsBackToRescans) {
  QTemporaryDir temporary;
  const QByteArray root = QFile::encodeName(temporary.path());
  ASSERT_TRUE(QDir().mkpath(temporary.filePath(QStringLiteral("tree/a"))));
  ASSERT_TRUE(QDir().mkpath(temporary.filePath(QStringLiteral("tree/b"))));
  CListedPage page(root + "/tree");
  // The single watch goes to tree, entered first, which leaves a and b without one.
  const std::unique_ptr<IFolderEvents> events = OpenFolderEvents(1);
  SWatchSettings settings;
  settings.m_pagePath = root + "/index.htm";
  settings.m_dropped.Append(root + "/tree");
  settings.m_accepts = [](const QByteArray&) { return true; };
  settings.m_bSubfolders = true;
  settings.m_nIntervalSeconds = 1;
  CPageWatch watch(page, *events, SystemFileSystem(), settings);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::atomic<int> status{-2};
  std::thread running([&] { status = watch.Run(stop[0]); });

  // Waiting for the first page ensures that late.jpg is found by a later look, not by the first
  // listing.
  ASSERT_TRUE(WaitFor([&] { return page.Made() == 1; }));
  Touch(root + "/tree/b/late.jpg");
  EXPECT_TRUE(WaitFor([&] { return page.Shows(root + "/tree/b/late.jpg"); }, std::chrono::seconds(5)));
  Touch(root + "/tree/now.jpg");
  EXPECT_TRUE(WaitFor([&] { return page.Shows(root + "/tree/now.jpg"); }, std::chrono::seconds(5)));
  const int made = page.Made();
  // Spans at least two of the one-second intervals, so an unchanged count covers rescans too.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(page.Made(), made);

  ASSERT_EQ(write(stop[1], "x", 1), 1);
  running.join();
  EXPECT_EQ(status, 0);
  const QStringList said = page.Said();
  // The command also contains this name, so one match for each means both stand in the same line.
  EXPECT_EQ(said.filter(QStringLiteral("max_user_watches")).size(), 1) << said.join(u'\n').toStdString();
  EXPECT_EQ(said.filter(QStringLiteral("sudo sysctl fs.inotify.max_user_watches=")).size(), 1);
  EXPECT_EQ(said.filter(QStringLiteral("every 1 s")).size(), 1);
  close(stop[0]);
  close(stop[1]);
}
