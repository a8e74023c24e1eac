/*
 * Gives the command line tests a temporary folder of their own, a runner whose configuration and
 * data folders lie inside it, and helpers to create and inspect files there. Members that take a
 * relative name resolve it through Path, whereas ReadFile, WriteFile and FolderContents use the
 * path as given. The destructor removes the whole tree.
 */
#include "CliTest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// The condition is tested before the clock, so it runs at least once, and again about every 200
// microseconds until 30 seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Members are initialised in the order of their declaration, so m_folder has to be declared before
// m_root and m_runner, which take its path.
CliTest::CliTest()
    : m_root(QFile::encodeName(m_folder.path())),
      m_runner(QFile::encodeName(m_folder.path()) + "/config",
               QFile::encodeName(m_folder.path()) + "/data-home") {
  EXPECT_TRUE(m_folder.isValid());
  m_folder.setAutoRemove(false);
  MakeFolder("config");
  MakeFolder("data-home");
}

CliTest::~CliTest() {
  // Contents are visited before their folder, as remove needs a folder empty, and links are
  // removed without being followed.
  nftw(
      m_root.constData(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 64,
      FTW_DEPTH | FTW_PHYS);
}

QByteArray CliTest::Path(const QByteArray& relative) const { return m_root + '/' + relative; }

void CliTest::MakeFolder(const QByteArray& relative) const {
  ASSERT_TRUE(QDir().mkpath(QFile::decodeName(Path(relative))));
}

void CliTest::MakeFile(const QByteArray& relative, qint64 size, qint64 mtime) const {
  const qsizetype slash = relative.lastIndexOf('/');
  if (slash > 0) {
    MakeFolder(relative.left(slash));
  }
  const QByteArray path = Path(relative);
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path.constData();
  // The file is grown without writing data, so it reads as zero bytes and even a large size costs
  // little.
  ASSERT_EQ(ftruncate(fd, size), 0);
  // An mtime of 0 keeps the time of creation.
  if (mtime != 0) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(futimens(fd, times), 0);
  }
  close(fd);
}

bool CliTest::Exists(const QByteArray& relative) const {
  struct stat status {};
  // lstat looks at the link itself, so a dangling link counts as existing.
  return lstat(Path(relative).constData(), &status) == 0;
}

QByteArray CliTest::ProfilePath() const { return Path("config/Vexby/pemtar.conf"); }

void CliTest::WriteProfile(const QByteArray& text) const {
  MakeFolder("config/Vexby");
  WriteFile(ProfilePath(), text);
}

QByteArray CliTest::ReadFile(const QByteArray& path) {
  QFile file(QFile::decodeName(path));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.constData();
    return {};
  }
  return file.readAll();
}

QStringList CliTest::FolderContents(const QByteArray& folder) {
  return QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void CliTest::WriteFile(const QByteArray& path, const QByteArray& content) {
  QFile file(QFile::decodeName(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.constData();
  ASSERT_EQ(file.write(content), content.size());
}

// The titles of a set's pages, page 1's first, each page once: every page
// reached from page 1 by the links between them, in its companion folder.
QByteArrayList TitlesOfSet(const QByteArray& firstPage) {
  // A dot counts only after the last slash: "sh/index.htm" and "sh/index" both give
  // "sh/index_files", and a dot in a folder's name is left alone.
  const qsizetype slash = firstPage.lastIndexOf('/');
  const qsizetype dot = firstPage.lastIndexOf('.');
  const QByteArray companion = firstPage.left(dot > slash ? dot : firstPage.size()) + "_files";
  const QRegularExpression link(QStringLiteral("href=\"(?:[^\"/]*_files/)?([^\"/]+\\.page-\\d+\\.g\\d+\\.htm)\""));
  const QRegularExpression title(QStringLiteral("<TITLE>([^<\\r\\n]*)"));
  QByteArrayList titles;
  QSet<QString> seen;
  // The empty name stands for page 1, the one page read from outside the companion folder.
  QStringList pending = {QString()};
  while (!pending.isEmpty()) {
    const QString name = pending.takeFirst();
    QFile file(name.isEmpty() ? QFile::decodeName(firstPage) : QFile::decodeName(companion) + '/' + name);
    // A page that cannot be opened ends the walk, so a broken set shows as too few titles.
    if (!file.open(QIODevice::ReadOnly)) return titles;
    const QString page = QString::fromUtf8(file.readAll());
    titles.push_back(title.match(page).captured(1).toUtf8());
    for (auto found = link.globalMatch(page); found.hasNext();) {
      const QString next = found.next().captured(1);
      // Pages link to each other in circles; marking a name when it is queued keeps it from being
      // read twice.
      if (!seen.contains(next)) {
        seen.insert(next);
        pending.push_back(next);
      }
    }
  }
  return titles;
}

