/*
 * Runs the worker process behind the thumbnail maker on hostile, oversized and ordinary pictures,
 * and checks that a picture it cannot make costs only itself. The fixture opens a source and an
 * empty destination by descriptor, passes both to the maker, and holds them open until the test
 * ends. For the kill and cancel cases a second thread makes the blocking call while the test's
 * thread watches the worker through /proc and interrupts it once it is decoding. File names must
 * differ within a test, because destinations are created exclusively.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "JpegBombs.h"
#include "QtPrinters.h"
#include "ChildProcesses.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "thumbnail/WorkerThumbnailMaker.h"

namespace {

std::vector<pid_t> Workers() { return ChildrenNamed("pemtar-thumbnailer"); }

// User plus system time, from clock ticks: 150 + 50 ticks at 100 a second give 2.0. A process that
// is gone or unreadable counts as 0, so a loop waiting for more time runs on to its own bound.
double CpuSeconds(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  // The name stands in parentheses and may itself hold spaces or a ')', so splitting starts after
  // the last one.
  const QByteArray line = stat.readAll();
  // After the name: state, then utime and stime as the 12th and 13th fields.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) / sysconf(_SC_CLK_TCK);
}

// Dead with all its threads, its descriptors closed, and not yet reaped.
// The first thread shows as a zombie while the others may still be ending.
bool HasEnded(pid_t pid) {
  const QByteArray tasks = "/proc/" + QByteArray::number(pid) + "/task";
  DIR* folder = opendir(tasks.constData());
  // No task folder means the process has already been reaped, which counts as ended too.
  if (!folder) return true;
  bool bEnded = true;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    QFile stat(QFile::decodeName(tasks + '/' + entry->d_name + "/stat"));
    // A thread can vanish between the listing and this open; it has ended, so it does not hold
    // back the answer.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    if (line.mid(line.lastIndexOf(')') + 2, 1) != "Z") bEnded = false;
  }
  closedir(folder);
  return bEnded;
}

class WorkerThumbnailMakerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int fd : m_fds) close(fd);
  }

  int Source(const char* name, const QByteArray& bytes) {
    return Open(m_temp.WriteFile(name, bytes), O_RDONLY);
  }
  // O_EXCL makes a second use of the same name in one test fail, and the suffix keeps the
  // destination apart from the source of that name.
  int Destination(const char* name) {
    return Open(m_temp.PathOf(QByteArray(name) + ".thumb"), O_RDWR | O_CREAT | O_EXCL);
  }
  // The -1 for a failed fstat keeps an unreadable descriptor from passing as an empty file.
  static qint64 Size(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 ? status.st_size : -1;
  }

  // Has the maker's one worker, started and idle, work on a picture that
  // keeps it busy for many seconds; `stop` ends it some other way.
  SThumbnail WhileBusy(CWorkerThumbnailMaker& maker, const std::atomic<bool>* cancel,
                       const std::function<void(pid_t)>& stop) {
    EXPECT_EQ(MakeOne(maker, "first.jpg", Encode(Halves(1000, 500), "JPEG")).m_result, EThumbnail::Made);
    const std::vector<pid_t> workers = Workers();
    EXPECT_EQ(workers.size(), 1u);
    if (workers.size() != 1) return SThumbnail();
    // The first picture has already cost processor time, so progress is measured from here and not
    // from zero.
    const double idle = CpuSeconds(workers[0]);
    const int source = Source("empty-scans.jpg", EmptyScans(4096, 4096, 20000));
    const int destination = Destination("empty-scans.jpg");
    SThumbnail made;
    made.m_result = EThumbnail::Made;
    std::atomic<bool> bReturned{false};
    // MakeThumbnail blocks until the picture is done or lost, so it needs its own thread. The
    // lambda writes to locals by reference; the join below must come before they are read or go
    // out of scope.
    std::thread call([&] {
      made = maker.MakeThumbnail(source, 320, destination, cancel);
      bReturned = true;
    });
    // Half a second of processor time more than it had used idle: it is
    // decoding by then.
    for (int i = 0; i < 3000 && CpuSeconds(workers[0]) < idle + 0.5 && !bReturned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Had the call returned already, `stop` would strike an idle worker and the test would prove
    // nothing about a busy one.
    EXPECT_FALSE(bReturned);
    stop(workers[0]);
    call.join();
    EXPECT_EQ(Size(destination), 0);
    return made;
  }

  SThumbnail MakeOne(CWorkerThumbnailMaker& maker, const char* name, const QByteArray& bytes, int box = 320) {
    const int destination = Destination(name);
    const SThumbnail made = maker.MakeThumbnail(Source(name, bytes), box, destination);
    if (made.m_result != EThumbnail::Made) {
      EXPECT_EQ(Size(destination), 0) << name;
    }
    return made;
  }

  CTempFolder m_temp;

 private:
  int Open(const QByteArray& path, int flags) {
    const int fd = open(path.constData(), flags | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path.constData();
    // Kept even when the open failed: closing -1 in TearDown only returns an error.
    m_fds.push_back(fd);
    return fd;
  }

  std::vector<int> m_fds;
};

TEST_F(WorkerThumbnailMakerTest, BombsGetThePlainCellAndTheWorkGoesOn) {
  SThumbnailLimits limits;
  // The picture of empty scans would otherwise hold the test up for minutes.
  limits.m_nCpuSeconds = 1;
  CWorkerThumbnailMaker maker(PEMTAR_THUMBNAILER, limits);
  // The 486 MB is 9000 x 9000 pixels times 3 components times 2 bytes a coefficient.
  struct {
    const char* name;
    QByteArray bytes;
  } const rows[] = {
      // Whole-picture coefficient buffers of gigabytes, from a few bytes.
      {"progressive-46000.jpg", JpegHeader(46000, 46000, 1, true)},
      {"progressive-colour-30000.jpg", JpegHeader(30000, 30000, 3, true)},
      // Under 100 megapixels, but 486 MB of coefficients.
      {"progressive-colour-9000.jpg", JpegHeader(9000, 9000, 3, true)},
      {"baseline-108-megapixels.jpg", JpegHeader(12000, 9000, 3, false)},
      // Small and within every size, but minutes of decoding.
      {"empty-scans.jpg", EmptyScans(4096, 4096, 20000)},
      // Containers that declare sizes their data does not have.
      {"declared-huge.heic", WithBoxWord(WithBoxWord(Heif(Halves(640, 480), false), "ispe", 4, 20000), "ispe", 8, 20000)},
      {"declared-huge.avif", WithBoxWord(WithBoxWord(Heif(Halves(640, 480), true), "ispe", 4, 20000), "ispe", 8, 20000)},
      {"declared-huge.tiff", TiffClaiming(Encode(Halves(1000, 800), "TIFF"), 40000, 40000)},
      {"cut-short.heic", Heif(Noise(1000, 800), false).left(4000)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MakeOne(maker, row.name, row.bytes).m_result, EThumbnail::Undecodable);
  }
  // The same maker that met all the rows must still serve a good picture: 1000 x 500 scaled by
  // 320/1000 is 320 x 160.
  const SThumbnail made = MakeOne(maker, "photo.jpg", Encode(Halves(1000, 500), "JPEG"));
  EXPECT_EQ(made.m_result, EThumbnail::Made);
  EXPECT_EQ(made.m_nWidth, 320);
  EXPECT_EQ(made.m_nHeight, 160);
}

// A HEIC's view copy is written by the worker beside its thumbnail.
TEST_F(WorkerThumbnailMakerTest, AViewCopyComesBackWithItsSize) {
  CWorkerThumbnailMaker maker(PEMTAR_THUMBNAILER);
  const int destination = Destination("phone.heic");
  const int view = Destination("phone.view");
  const SThumbnail made =
      maker.MakeThumbnail(Source("phone.heic", Heif(Halves(2400, 1600), false)), 320, destination, nullptr, view);
  EXPECT_EQ(made.m_result, EThumbnail::Made);
  EXPECT_EQ(QSize(made.m_nWidth, made.m_nHeight), QSize(320, 213));
  // Both copies keep the 3:2 shape, with the fraction dropped: 1600 x 320/2400 is 213.3, and 1600
  // x 2048/2400 is 1365.3.
  EXPECT_EQ(QSize(made.m_nViewWidth, made.m_nViewHeight), QSize(2048, 1365));
  EXPECT_GT(Size(view), 0);
}

TEST_F(WorkerThumbnailMakerTest, AWorkerKilledMidPictureCostsOnlyThatPicture) {
  CWorkerThumbnailMaker maker(PEMTAR_THUMBNAILER);
  const SThumbnail lost = WhileBusy(maker, nullptr, [](pid_t worker) {
    // The limits it runs under, as the kernel keeps them.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(worker));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    // The kernel pads its columns with runs of spaces; simplified() makes them single, so the
    // texts below can match.
    const QString text = QString::fromLatin1(limits.readAll()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Max core file size 0 0 bytes"))) << text.toStdString();
    if (kAddressSpaceBounded) {
      EXPECT_TRUE(text.contains(QStringLiteral("Max address space 536870912 536870912 bytes"))) << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("Max cpu time unlimited"))) << text.toStdString();
    // The worker leads a process group of its own, apart from the test's.
    EXPECT_EQ(getpgid(worker), worker);
    kill(worker, SIGKILL);
  });
  EXPECT_EQ(lost.m_result, EThumbnail::Undecodable);
  const QByteArray photo = Encode(Halves(1000, 500), "JPEG");
  EXPECT_EQ(MakeOne(maker, "photo.jpg", photo).m_result, EThumbnail::Made);

  // One killed while it waits for a picture costs none.
  const std::vector<pid_t> idle = Workers();
  ASSERT_EQ(idle.size(), 1u);
  kill(idle[0], SIGKILL);
  // SIGKILL takes effect a little later. Waiting for the end makes sure the maker meets a dead
  // worker, not one still dying; kill(pid, 0) could not tell, as it succeeds on a zombie.
  for (int i = 0; i < 3000 && !HasEnded(idle[0]); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(MakeOne(maker, "photo-again.jpg", photo).m_result, EThumbnail::Made);
}

TEST_F(WorkerThumbnailMakerTest, CancelEndsTheWorkerInHand) {
  CWorkerThumbnailMaker maker(PEMTAR_THUMBNAILER);
  std::atomic<bool> cancel{false};
  // Still 0 if the callback did not run, which the ASSERT_GT below catches before kill(0, 0) could
  // address the test's own process group.
  pid_t ended = 0;
  const SThumbnail made = WhileBusy(maker, &cancel, [&](pid_t worker) {
    ended = worker;
    cancel = true;
  });
  EXPECT_EQ(made.m_result, EThumbnail::Undecodable);
  ASSERT_GT(ended, 0);
  EXPECT_EQ(kill(ended, 0), -1);  // gone and reaped
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(WorkerThumbnailMakerTest, AMissingWorkerSaysWhy) {
  CWorkerThumbnailMaker maker(m_temp.PathOf("nowhere/pemtar-thumbnailer"));
  QString reason;
  EXPECT_FALSE(maker.CanRun(&reason));
  EXPECT_TRUE(reason.endsWith(QStringLiteral(": No such file or directory"))) << reason.toStdString();
  // Asking for a picture without a worker must come back as a plain failure, with the destination
  // left empty.
  EXPECT_EQ(MakeOne(maker, "photo.jpg", Encode(Halves(1000, 500), "JPEG")).m_result, EThumbnail::Undecodable);
}

}  // namespace
