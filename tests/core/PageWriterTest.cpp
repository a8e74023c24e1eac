#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CountingFileSystem.h"
#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "ScriptedProgress.h"
#include "TempFolder.h"
#include "output/PageWriter.h"
#include "platform/TrustedPath.h"
#include "platform/SystemTexts.h"

namespace {

using Events = std::vector<std::string>;
using Paths = std::vector<QByteArray>;

// Bytes that differ from chunk to chunk, so a chunk out of place shows.
QByteArray PageText(int length) {
  QByteArray text(length, '\0');
  // The sum stays between '!' and 'z', so the text is printable. A chunk of 1024 bytes starts 59
  // places (58 + 1, modulo 90) after the one before it: chunk 0 begins at offset 0, chunk 1 at
  // offset 59. The product i * 7 must fit an int, which limits length to about 300 million.
  for (int i = 0; i < length; ++i) text[i] = static_cast<char>('!' + (i * 7 + i / 1024) % 90);
  return text;
}

// Starts with '<' where PageText starts with '!', so old and new content cannot be confused.
const QByteArray kPreviousPage = "<HTML>the previous page</HTML>\r\n";

// Runs `work` in a child process and gives its exit status, or -1 when it
// did not exit. Whatever the child changes about itself (its user, its
// mounts) ends with it.
int InChild(const std::function<bool()>& work) {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the flushing of buffers copied from the parent, which would
  // otherwise run or print twice. The work may also call _exit itself with a code other than 0 and
  // 1, which the caller then receives.
  if (child == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Owner, group and permission bits as one value, so a single EXPECT_EQ covers all three.
struct SOwner {
  uid_t m_uid;
  gid_t m_gid;
  mode_t m_mode;
  bool operator==(const SOwner& other) const {
    return m_uid == other.m_uid && m_gid == other.m_gid && m_mode == other.m_mode;
  }
};

SOwner OwnerOf(const QByteArray& path) {
  // Zeroed first, so a failed stat yields zeros, which match none of the modes the tests expect.
  // stat follows links, so a link reports its target's owner.
  struct stat status {};
  ::stat(path.constData(), &status);
  return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SOwner. Mode 0640
// prints as 0640 after the ids; std::dec is restored because std::oct would stay set on the
// stream.
void PrintTo(const SOwner& owner, std::ostream* out) {
  *out << owner.m_uid << ':' << owner.m_gid << " 0" << std::oct << owner.m_mode << std::dec;
}

// GoogleTest builds a new fixture for each test, so the counts start afresh there. Within one test
// they add up over repeated calls, which is why the table-driven tests make their own doubles for
// each row.
class PageWriterTest : public ::testing::Test {
 protected:
  // Makes a new writer for each call but shares the fixture's doubles; m_reason is kept so that a
  // failed assertion can print it.
  CPageWriter::EResult Write(const QByteArray& path, const QByteArray& text) {
    CPageWriter writer(m_fileSystem, m_progress, m_box);
    return writer.WritePage(path, text, &m_reason);
  }
  std::string Stopped() const { return std::string(SystemTexts::kCaptionNotice) + ": " + SystemTexts::kStopped; }
  // The events every write starts with, in this order, before any chunk is reported.
  Events Opening() const { return {"1:open", "1:range 0 100", std::string("1:status ") + SystemTexts::kCreatingPage}; }

  CTempFolder m_tmp;
  CCountingFileSystem m_fileSystem;
  CScriptedProgressFactory m_progress;
  CRecordingMessageBox m_box;
  QString m_reason;
};

TEST_F(PageWriterTest, ChunksAndPositions) {
  struct SRow {
    int m_length;
    std::vector<qint64> m_writes;
    std::vector<int> m_positions;
  };
  // Full chunks are gathered into one write and the remainder gets its own: 5000 bytes are 4 *
  // 1024 = 4096, then 904. The bar moves only after full chunks, rounded down: 1024 * 100 / 5000
  // gives 20, and the fourth gives 81. So 1025 bytes end at 99, and 1023 bytes never move the bar.
  const std::vector<SRow> rows = {
      {5000, {4096, 904}, {20, 40, 61, 81}},
      {2048, {2048}, {50, 100}},
      {1025, {1024, 1}, {99}},
      {1023, {1023}, {}},
      {0, {}, {}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_length);
    CCountingFileSystem fileSystem;
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    // An existing, longer page is replaced without a question.
    const QByteArray path = m_tmp.WriteFile("page" + QByteArray::number(row.m_length) + ".htm", PageText(6000));
    const QByteArray text = PageText(row.m_length);
    QString reason;
    EXPECT_EQ(CPageWriter(fileSystem, progress, box).WritePage(path, text, &reason), CPageWriter::kWritten);
    EXPECT_EQ(CTempFolder::ReadFile(path), text);
    EXPECT_EQ(fileSystem.WriteLengths(), row.m_writes);
    EXPECT_EQ(progress.Positions(), row.m_positions);
    // One poll for each full chunk and none for the remainder, so an empty page is never polled
    // although its window still opens and closes.
    EXPECT_EQ(progress.PollCount(), static_cast<int>(row.m_positions.size()));
    EXPECT_EQ(progress.WindowsCreated(), 1);
    EXPECT_EQ(progress.WindowsStanding(), 0);
    ASSERT_GE(progress.Events().size(), 3u);
    EXPECT_EQ(Events(progress.Events().begin(), progress.Events().begin() + 3), Opening());
    EXPECT_TRUE(box.Messages().empty());
  }
}

// The chunks go to the kernel a thousand and twenty-four at a time, and the
// bar still moves once per chunk.
TEST_F(PageWriterTest, GathersChunksIntoFewWrites) {
  const qint64 gather = CPageWriter::kGatherChunks * CPageWriter::kChunkSize;
  // Two full gathers, one single chunk and a remainder of 7 bytes, so the expected writes cover a
  // full buffer, a partly filled one and the tail.
  const int length = static_cast<int>(2 * gather + 1024 + 7);
  const QByteArray text = PageText(length);
  const QByteArray path = m_tmp.PathOf("page.htm");
  EXPECT_EQ(Write(path, text), CPageWriter::kWritten);
  EXPECT_EQ(CTempFolder::ReadFile(path), text);
  EXPECT_EQ(m_fileSystem.WriteLengths(), (std::vector<qint64>{gather, gather, 1024, 7}));
  std::vector<int> positions;
  // Repeats the writer's rounding down. The last full chunk ends 7 bytes before the end, so the
  // last position is 99, not 100.
  for (qint64 k = 0; k < length / 1024; ++k) positions.push_back(static_cast<int>(100 * (k + 1) * 1024 / length));
  EXPECT_EQ(m_progress.Positions(), positions);
  EXPECT_EQ(m_progress.PollCount(), length / 1024);
}

// A cancel abandons the new page: the previous one stays as it was, or there
// is still no file, and no temporary file is left.
TEST_F(PageWriterTest, CancelAbandonsTheNewPage) {
  struct SRow {
    int m_cancelAtPoll;
    bool m_bPreviousPage;
    std::vector<qint64> m_writes;
    std::vector<int> m_positions;
  };
  // All four full chunks are written before the first poll, so even a cancel at poll 1 leaves a
  // write of 4096, while the last 904 bytes are never written. Each poll comes before its bar
  // move: a cancel at poll 3 shows 20 and 40 but not 61.
  const std::vector<SRow> rows = {
      {1, true, {4096}, {}},
      {3, true, {4096}, {20, 40}},
      {2, false, {4096}, {20}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_cancelAtPoll);
    const CTempFolder tmp;
    const QByteArray page = tmp.PathOf("page.htm");
    if (row.m_bPreviousPage) tmp.WriteFile("page.htm", kPreviousPage);
    CCountingFileSystem fileSystem;
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    // Puts the message into the same list as the window's events, so that their order can be
    // compared. The list belongs to progress, which is declared first and therefore outlives the
    // box.
    box.LogInto(&progress.Events());
    progress.CancelAtPoll(row.m_cancelAtPoll);
    QString reason;
    EXPECT_EQ(CPageWriter(fileSystem, progress, box).WritePage(page, PageText(5000), &reason), CPageWriter::kCancelled);
    EXPECT_EQ(fileSystem.WriteLengths(), row.m_writes);
    EXPECT_EQ(progress.Positions(), row.m_positions);
    // The full chunks did reach the file system, so it is the absent commit that keeps the new
    // text from taking the page's place.
    EXPECT_EQ(fileSystem.Commits(), 0);
    EXPECT_EQ(box.Shown(), Events{Stopped()});
    // The message stands over the progress window, which then goes.
    ASSERT_GE(progress.Events().size(), 2u);
    EXPECT_EQ(Events(progress.Events().end() - 2, progress.Events().end()), (Events{"box " + Stopped(), "1:close"}));
    if (row.m_bPreviousPage) {
      EXPECT_EQ(CTempFolder::ReadFile(page), kPreviousPage);
      EXPECT_EQ(CTempFolder::SortedNames(tmp.Path()), Paths{"page.htm"});
    } else {
      EXPECT_EQ(CTempFolder::SortedNames(tmp.Path()), Paths());
    }
  }
}

// A page of several write-back steps is dropped from the page cache as it
// is written back, and still replaces the previous page whole, or, cancelled
// late, not at all.
TEST_F(PageWriterTest, ALargePageLeavesTheCacheAndStillReplacesWhole) {
  const int length = (27 << 20) + 12345;
  const QByteArray text = PageText(length);
  for (const bool bCancel : {false, true}) {
    SCOPED_TRACE(bCancel);
    const CTempFolder tmp;
    const QByteArray page = tmp.WriteFile("page.htm", kPreviousPage);
    CCountingFileSystem fileSystem;
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    if (bCancel) progress.CancelAtPoll(length / 1024 - 10);
    QString reason;
    EXPECT_EQ(CPageWriter(fileSystem, progress, box).WritePage(page, text, &reason),
              bCancel ? CPageWriter::kCancelled : CPageWriter::kWritten);
    EXPECT_EQ(CTempFolder::SortedNames(tmp.Path()), Paths{"page.htm"});
    // Looked at before it is read back, which brings it into the cache.
    struct statfs where {};
    if (!bCancel && ::statfs(page.constData(), &where) == 0 && where.f_type != TMPFS_MAGIC) {
      const int fd = ::open(page.constData(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      void* mapped = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
      ASSERT_NE(mapped, MAP_FAILED);
      std::vector<unsigned char> resident((size_t(length) + 4095) / 4096);
      ASSERT_EQ(::mincore(mapped, size_t(length), resident.data()), 0);
      ::munmap(mapped, size_t(length));
      ::close(fd);
      const auto cached = std::count_if(resident.begin(), resident.end(), [](unsigned char bit) { return bit & 1; });
      EXPECT_LT(cached, qsizetype(resident.size() / 4));
    }
    EXPECT_EQ(CTempFolder::ReadFile(page), bCancel ? kPreviousPage : text);
  }
}

// Whatever goes wrong, the page that was there stays as it was and no
// temporary file is left beside it.
TEST_F(PageWriterTest, FailuresLeaveThePreviousPage) {
  struct SRow {
    const char* m_name;
    QByteArray m_target;  // below the test folder
    int m_failWriteAt;
  };
  // A 5000-byte page takes two writes, so failing write 1 hits the 4096 bytes and failing write 2
  // the last 904. The rows with 0 inject nothing and fail because of the path itself.
  const std::vector<SRow> rows = {
      {"a folder as the target", "folder", 0},     {"a path ending in a separator", "page.htm/", 0},
      {"a missing folder", "missing/page.htm", 0}, {"a failing write", "page.htm", 1},
      {"a failing last write", "page.htm", 2},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const CTempFolder tmp;
    tmp.MakeFolder("folder");
    const QByteArray page = tmp.WriteFile("page.htm", kPreviousPage);
    // Taken after the folder and the page are made, so any name added by the failed write shows as
    // a difference.
    const Paths before = CTempFolder::SortedNames(tmp.Path());
    CCountingFileSystem fileSystem;
    fileSystem.FailWriteAt(row.m_failWriteAt);
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    QString reason;
    EXPECT_EQ(CPageWriter(fileSystem, progress, box).WritePage(tmp.PathOf(row.m_target), PageText(5000), &reason),
              CPageWriter::kNotWritten);
    EXPECT_FALSE(reason.isEmpty());
    if (row.m_failWriteAt != 0) {
      // The file system's own reason must arrive unchanged. The other rows ask only for some text,
      // since their wording comes from elsewhere.
      EXPECT_EQ(reason, QString::fromLatin1(CCountingFileSystem::kInjectedFailure));
    }
    EXPECT_EQ(CTempFolder::ReadFile(page), kPreviousPage);
    EXPECT_EQ(CTempFolder::SortedNames(tmp.Path()), before);
    // With a folder as the target, a temporary file could have landed inside it, where the listing
    // above would not show it.
    EXPECT_EQ(CTempFolder::SortedNames(tmp.PathOf("folder")), Paths());
    EXPECT_EQ(fileSystem.Commits(), 0);
    EXPECT_EQ(progress.WindowsStanding(), 0);
    // Unlike a cancel, a failure shows no message here; the writer hands the reason back to its
    // caller.
    EXPECT_TRUE(box.Messages().empty());
  }
}

// A full disk, made by a file-size limit in a child process: the write that
// crosses the limit fails with EFBIG instead of killing the child.
TEST_F(PageWriterTest, FullDiskLeavesThePreviousPage) {
  const QByteArray page = m_tmp.WriteFile("page.htm", kPreviousPage);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // 3000 lies below the first write of 4096 bytes, so the limit is met before the page is
    // complete. It binds only the child, and the parent's later checks run without it.
    const struct rlimit limit = {3000, 3000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    QString reason;
    const CPageWriter::EResult result =
        CPageWriter(SystemFileSystem(), m_progress, m_box).WritePage(page, PageText(5000), &reason);
    // The result's number, a newline, then the reason, which the parent splits at the first
    // newline.
    const QByteArray report = QByteArray::number(result) + '\n' + reason.toUtf8();
    // The file-size limit does not apply to a pipe, so the report still gets through.
    const bool sent = ::write(pipeEnds[1], report.constData(), report.size()) == report.size();
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  QByteArray report;
  char buffer[256];
  // read returns 0 only when every write end is closed: the parent's own just above, the child's
  // when it exits. Reading before waitpid also keeps the child from blocking on a full pipe while
  // the parent waits for it.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  const int newline = report.indexOf('\n');
  // indexOf gives -1 when there is no newline, and 0 would mean that the number is missing.
  ASSERT_GT(newline, 0);
  EXPECT_EQ(report.left(newline), QByteArray("0"));
  EXPECT_FALSE(report.mid(newline + 1).trimmed().isEmpty()) << "no reason given";
  EXPECT_EQ(CTempFolder::ReadFile(page), kPreviousPage);
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.Path()), Paths{"page.htm"});
}

// Where the page lands: links at the save path stay links and their target is
// written, also one that does not exist yet; a replaced page keeps its mode;
// a name as long as the folder allows still fits beside its temporary file.
TEST_F(PageWriterTest, ThePageLandsWhereThePathLeads) {
  const QByteArray text = PageText(3000);
  {
    SCOPED_TRACE("a link to an existing page");
    const QByteArray real = m_tmp.WriteFile("real/page.htm", kPreviousPage);
    ASSERT_EQ(::chmod(real.constData(), 0640), 0);
    // The target is relative, so it is resolved from the link's own folder, not from the current
    // directory.
    const QByteArray link = m_tmp.MakeLink("link.htm", "real/page.htm");
    ASSERT_EQ(Write(link, text), CPageWriter::kWritten);
    EXPECT_EQ(CTempFolder::ReadFile(real), text);
    struct stat status;
    ASSERT_EQ(::lstat(link.constData(), &status), 0);
    // lstat looks at the link itself; a rename onto the save path would have turned it into a
    // plain file.
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat(real.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
  }
  {
    SCOPED_TRACE("a link to a page not written yet");
    m_tmp.MakeFolder("later");
    const QByteArray link = m_tmp.MakeLink("dangling.htm", "later/new.htm");
    ASSERT_EQ(Write(link, text), CPageWriter::kWritten);
    EXPECT_EQ(CTempFolder::ReadFile(m_tmp.PathOf("later/new.htm")), text);
    struct stat status;
    ASSERT_EQ(::lstat(link.constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
  }
  {
    SCOPED_TRACE("a name of 255 bytes");
    // 251 + 4 = 255 bytes, the longest name common Linux file systems accept. A temporary name
    // made by adding even one byte to it would be refused.
    const QByteArray name = QByteArray(251, 'p') + ".htm";
    // The same path fails first and succeeds once the folder exists, so the writer does not create
    // folders.
    ASSERT_EQ(Write(m_tmp.PathOf("long/" + name), text), CPageWriter::kNotWritten) << "the folder is missing";
    m_tmp.MakeFolder("long");
    ASSERT_EQ(Write(m_tmp.PathOf("long/" + name), text), CPageWriter::kWritten) << m_reason.toStdString();
    EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("long")), Paths{name});
  }
}

// A link that another user owns, at the save path or along it, is not
// followed: the owner of a folder the page goes into may point it anywhere.
// Nothing is written, and the message names the link.
TEST_F(PageWriterTest, ALinkOfAnotherUsersIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand links to other users";
  const QByteArray text = PageText(300);
  struct SRow {
    const char* m_name;
    const char* m_link;    // made, and handed to nobody
    const char* m_target;  // what it points at
    const char* m_path;    // written
  };
  const SRow rows[] = {
      {"at the save path", "nb/index.htm", "../secret", "nb/index.htm"},
      {"at the save path, to a page not written yet", "nb/new.htm", "../made.htm", "nb/new.htm"},
      {"a folder along the path", "nb/web", "..", "nb/web/secret"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    CTempFolder temp;
    const QByteArray secret = temp.WriteFile("secret", "root's own");
    const QByteArray folder = temp.MakeFolder("nb");
    ASSERT_EQ(::chown(folder.constData(), 65534, 65534), 0);
    const QByteArray link = temp.MakeLink(row.m_link, row.m_target);
    ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
    CPageWriter writer(m_fileSystem, m_progress, m_box);
    QString reason;
    EXPECT_EQ(writer.WritePage(temp.PathOf(row.m_path), text, &reason), CPageWriter::kNotWritten);
    EXPECT_EQ(reason, QFile::decodeName(link) + QStringLiteral(": ") + QString::fromLatin1(CTrustedPath::kForeignLink));
    EXPECT_EQ(CTempFolder::ReadFile(secret), "root's own");
    EXPECT_EQ(CTempFolder::SortedNames(temp.Path()), (Paths{"nb", "secret"}));
    // The same link, root's own, is followed.
    ASSERT_EQ(::lchown(link.constData(), 0, 0), 0);
    EXPECT_EQ(writer.WritePage(temp.PathOf(row.m_path), text, &reason), CPageWriter::kWritten) << reason.toStdString();
  }
}

// A process that dies before the page is complete leaves no file behind.
TEST_F(PageWriterTest, AnEndedProcessLeavesNothingBehind) {
  const QByteArray page = m_tmp.WriteFile("page.htm", kPreviousPage);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QString reason;
    // Opens the output directly, because WritePage would go on to complete the page. The child
    // stops after writing, with no commit.
    std::unique_ptr<IOutputFile> file = SystemFileSystem().OpenForReplace(page, &reason);
    // _exit runs no destructors, so no cleanup code of the output file can remove anything; the
    // folder must be clean without it.
    const bool written = file && file->Write(PageText(2048).constData(), 2048);
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(CTempFolder::ReadFile(page), kPreviousPage);
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.Path()), Paths{"page.htm"});
}

}  // namespace

namespace {

// The page stays whose it was: a replaced page keeps its owner, group and
// mode, and a page that cannot be replaced safely but may be written is
// rewritten in place.
TEST_F(PageWriterTest, ThePageStaysWhoseItWas) {
  // Only root may give files to another user and later take on that user's ids.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  const struct passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The ids are copied at once because getpwnam returns storage that a later lookup may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const QByteArray text = PageText(3000);
  // Others pass through the test folder to reach the shared one.
  ASSERT_EQ(::chmod(m_tmp.Path().constData(), 0755), 0);
  {
    SCOPED_TRACE("root replaces another user's page");
    const QByteArray page = m_tmp.WriteFile("theirs.htm", kPreviousPage);
    ASSERT_EQ(::chown(page.constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(page.constData(), 0640), 0);
    ASSERT_EQ(Write(page, text), CPageWriter::kWritten) << m_reason.toStdString();
    EXPECT_EQ(CTempFolder::ReadFile(page), text);
    EXPECT_EQ(OwnerOf(page), (SOwner{uid, gid, 0640}));
  }
  {
    SCOPED_TRACE("a page with a second hard link");
    const QByteArray page = m_tmp.WriteFile("linked/page.htm", kPreviousPage);
    const QByteArray twin = m_tmp.PathOf("linked/twin.htm");
    // Both names share one file. Replacing the page by a rename would leave the twin with the old
    // text, so the new text under the twin shows a rewrite in place.
    ASSERT_EQ(::link(page.constData(), twin.constData()), 0);
    ASSERT_EQ(Write(page, text), CPageWriter::kWritten) << m_reason.toStdString();
    EXPECT_EQ(CTempFolder::ReadFile(twin), text);
    EXPECT_EQ(CTempFolder::SortedNames(m_tmp.PathOf("linked")), (Paths{"page.htm", "twin.htm"}));
  }
  {
    SCOPED_TRACE("a user's own page in a folder only root may write");
    const QByteArray folder = m_tmp.MakeFolder("shared");
    const QByteArray page = m_tmp.WriteFile("shared/mine.htm", kPreviousPage);
    ASSERT_EQ(::chown(page.constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(page.constData(), 0600), 0);
    const QByteArray other = m_tmp.WriteFile("shared/root.htm", kPreviousPage);
    // Gives 0 when the page was written, 1 when it was not, and -1 when the child did not exit
    // normally.
    auto asNobody = [&](const QByteArray& path) {
      return InChild([&] {
        // Groups go first and the user last, since a process that has given up root may no longer
        // change its groups. Setting the real, effective and saved ids together leaves no way back
        // to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
          return false;
        CCountingFileSystem fileSystem;
        CScriptedProgressFactory progress;
        CRecordingMessageBox box;
        QString reason;
        return CPageWriter(fileSystem, progress, box).WritePage(path, text, &reason) == CPageWriter::kWritten;
      });
    };
    // The user cannot create a temporary file in this folder but may write the page itself, so the
    // page is rewritten in place.
    EXPECT_EQ(asNobody(page), 0);
    EXPECT_EQ(CTempFolder::ReadFile(page), text);
    EXPECT_EQ(OwnerOf(page), (SOwner{uid, gid, 0600}));
    // A failed change of user would also give 1; the 0 from the same steps above shows that they
    // work here.
    EXPECT_EQ(asNobody(other), 1) << "a page the user may not write";
    EXPECT_EQ(CTempFolder::ReadFile(other), kPreviousPage);
    EXPECT_EQ(CTempFolder::SortedNames(folder), (Paths{"mine.htm", "root.htm"}));
  }
}

// A chroot or a small container may have no /proc.
TEST_F(PageWriterTest, WritesWithoutProc) {
  const QByteArray page = m_tmp.WriteFile("page.htm", kPreviousPage);
  const QByteArray text = PageText(3000);
  const int status = InChild([&] {
    // The child gets its own mount namespace and makes it private throughout, so that unmounting
    // /proc does not spread to the rest of the system. MNT_DETACH takes it away even while it is
    // in use.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0)
      ::_exit(77);
    // Another mount below the removed one could still provide /proc. 77 differs from the 0 and 1
    // of InChild, so the parent can tell a missing precondition from a failed write.
    if (::access("/proc/self/fd", F_OK) == 0) ::_exit(77);
    CCountingFileSystem fileSystem;
    CScriptedProgressFactory progress;
    CRecordingMessageBox box;
    QString reason;
    return CPageWriter(fileSystem, progress, box).WritePage(page, text, &reason) == CPageWriter::kWritten;
  });
  if (status == 77) GTEST_SKIP() << "cannot unmount /proc here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CTempFolder::ReadFile(page), text);
  EXPECT_EQ(CTempFolder::SortedNames(m_tmp.Path()), Paths{"page.htm"});
}

}  // namespace
