/*
 * Runs the command line in-process through RunCli and checks the exit status and the exact bytes
 * sent to output and to errors. Each test fills a temporary folder of its own, passes arguments to
 * RunInProcess and compares the SRun that comes back. RunInProcess gives each call a fresh
 * console, so text from one run can't reach the next one's result.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "RunCli.h"

namespace {

// Both sides of the console as files in memory, read back after the run.
class CMemoryConsole : public ICliConsole {
 public:
  CMemoryConsole() : m_out(memfd_create("out", MFD_CLOEXEC)), m_err(memfd_create("err", MFD_CLOEXEC)) {}
  ~CMemoryConsole() override {
    ::close(m_out);
    ::close(m_err);
  }
  int OutputFd() const override { return m_out; }
  int ErrorFd() const override { return m_err; }
  QByteArray Out() const { return Read(m_out); }
  QByteArray Err() const { return Read(m_err); }

 private:
  static QByteArray Read(int fd) {
    // The offset stands just past the last byte written, so it serves as the length: after "x\n"
    // it is 2. This holds only while the console is written front to back and nobody seeks in it.
    const off_t end = lseek(fd, 0, SEEK_CUR);
    QByteArray bytes(end, '\0');
    // pread leaves the offset alone, so a later read still finds the same length. A short or
    // failed read gives a text that no test expects.
    return pread(fd, bytes.data(), static_cast<size_t>(end), 0) == end ? bytes : QByteArray("(unreadable)");
  }
  int m_out;
  int m_err;
};

struct SRun {
  int m_nStatus;
  QByteArray m_out;
  QByteArray m_err;
};

SRun RunInProcess(std::vector<QByteArray> arguments) {
  // The program's name takes the first place, as in argv, so {"--help"} becomes {"pemtar-cli",
  // "--help"}.
  arguments.insert(arguments.begin(), "pemtar-cli");
  CMemoryConsole console;
  const int status = RunCli(arguments, console);
  // Both texts are copied out before the console's destructor closes the descriptors.
  return {status, console.Out(), console.Err()};
}

// The process tests run the program; these run its command line in this
// process, so a fault shows with the whole stack behind it.
class RunCliTest : public ::testing::Test {
 protected:
  QByteArray Path(const char* relative) const { return QFile::encodeName(m_folder.path()) + '/' + relative; }
  // A failed ASSERT here leaves only this helper, and the test goes on. The file is closed on
  // return, so its content is on disk before a run looks for it.
  void Write(const char* relative, const QByteArray& content) const {
    QFile file(QFile::decodeName(Path(relative)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QTemporaryDir m_folder;
};

TEST_F(RunCliTest, HelpAndBadUsageGoWhereTheyBelong) {
  const SRun help = RunInProcess({"--help"});
  EXPECT_EQ(help.m_nStatus, 0);
  EXPECT_TRUE(help.m_out.startsWith("Usage: pemtar-cli [options] PATH...")) << help.m_out.left(200).toStdString();
  EXPECT_EQ(help.m_err, QByteArray());

  const SRun bad = RunInProcess({"--no-such-option", "x"});
  EXPECT_EQ(bad.m_nStatus, 2);
  EXPECT_EQ(bad.m_out, QByteArray());
  EXPECT_TRUE(bad.m_err.startsWith("pemtar-cli: ")) << bad.m_err.toStdString();
  EXPECT_TRUE(bad.m_err.endsWith("Try 'pemtar-cli --help' for more information.\n")) << bad.m_err.toStdString();
}

TEST_F(RunCliTest, APageIsWrittenAndItsPathPrinted) {
  Write("a.jpg", "x");
  Write("b.txt", "x");
  const SRun run =
      RunInProcess({"-q", "--no-config", "--names", "name", "-o", Path("out/page.htm"), m_folder.path().toUtf8()});
  EXPECT_EQ(run.m_nStatus, 0) << run.m_err.toStdString();
  // The test never makes the folder "out", so the run has to create it.
  EXPECT_EQ(run.m_out, Path("out/page.htm") + '\n');
  EXPECT_EQ(run.m_err, QByteArray());
  QFile page(QFile::decodeName(Path("out/page.htm")));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray text = page.readAll();
  EXPECT_TRUE(text.contains("a.jpg"));
  EXPECT_FALSE(text.contains("b.txt"));
}

// A second run in the same process starts from an empty list, and "-" puts
// the page itself on the output.
TEST_F(RunCliTest, EachRunHasItsOwnListAndDashIsTheOutput) {
  Write("a.jpg", "x");
  const std::vector<QByteArray> list = {"--no-config", "--list", m_folder.path().toUtf8()};
  EXPECT_EQ(RunInProcess(list).m_out, Path("a.jpg") + '\n');
  // A list kept from the first run would show here as a second "a.jpg" line.
  EXPECT_EQ(RunInProcess(list).m_out, Path("a.jpg") + '\n');

  const SRun page = RunInProcess({"-q", "--no-config", "-o", "-", Path("a.jpg")});
  EXPECT_EQ(page.m_nStatus, 0) << page.m_err.toStdString();
  EXPECT_TRUE(page.m_out.startsWith("<!DOCTYPE HTML")) << page.m_out.left(100).toStdString();
  EXPECT_TRUE(page.m_out.endsWith("</HTML>\r\n"));
}

TEST_F(RunCliTest, AMissingPathIsNamedWithTheSystemsReason) {
  const SRun run = RunInProcess({"-q", "--no-config", "-o", Path("page.htm"), Path("gone")});
  EXPECT_EQ(run.m_nStatus, 2);
  EXPECT_EQ(run.m_err, "pemtar-cli: " + Path("gone") + ": No such file or directory\n");
  EXPECT_FALSE(QFile::exists(QFile::decodeName(Path("page.htm"))));
}

}  // namespace

int main(int argc, char** argv) {
  // The application refers to argc and argv for its whole life, so they must outlive it.
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("pemtar-cli"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
