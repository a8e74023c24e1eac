/*
 * Feeds CQtThumbnailMaker pictures made in memory and reads back what it wrote. A test encodes a
 * picture, puts it in the temporary folder and calls Make, which opens the descriptors and returns
 * the maker's SThumbnail; the test then holds that against the file on the disk. Halves gives red
 * on the left and blue on the right, so colours tell how a thumbnail was turned and which image it
 * was made from. Beside sizes and colours, the tests cover writes that fail and eight threads
 * sharing one maker.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fcntl.h>

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <thread>

#include "QtPrinters.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "platform/FileDescriptor.h"
#include "platform/SourceFile.h"
#include "thumbnail/QtThumbnailMaker.h"

namespace {

// GoogleTest builds the fixture anew for each test, so no test sees another's files or maker.
class QtThumbnailMakerTest : public ::testing::Test {
 protected:
  // One name for the whole test: Make empties the file each time, so a thumbnail has to be read
  // before the next call. Threads need names of their own.
  QByteArray Destination() { return m_temp.PathOf("thumb.jpg"); }

  // As the batch hands them over: the source opened as a source, the
  // destination a new file.
  SThumbnail Make(const QByteArray& source, int box, const QByteArray& destination, int flags = O_WRONLY,
                  const QByteArray& view = QByteArray()) {
    const CFileDescriptor in(OpenSourceFile(source, nullptr));
    // With O_RDONLY in `flags` the file still opens, but a write to it fails with EBADF, which is
    // how a test brings about a failing write.
    const CFileDescriptor out(open(destination.constData(), flags | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // Without a view path the maker gets -1, which stands for no view copy wanted.
    const CFileDescriptor copy(view.isEmpty() ? -1 : open(view.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(in.IsOpen() && out.IsOpen());
    return m_maker.MakeThumbnail(in.Get(), box, out.Get(), nullptr, copy.Get());
  }

  CTempFolder m_temp;
  CQtThumbnailMaker m_maker;
};

// The longer side, after turning, comes down to the box and the other follows: 800 by 600 with
// orientation 6 is 600 by 800 upright, so 240 by 320 in a box of 320. Fractions are cut off, 1000
// by 1400 giving 228 and not 229, but a side never falls below 1: 3000 by 2 gives 320 by 1.
TEST_F(QtThumbnailMakerTest, SizesForEachKindOfPicture) {
  QImage clear(400, 300, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  struct {
    const char* name;
    QByteArray bytes;
    // The side of the square the thumbnail has to fit. A picture that just reaches it, such as 320
    // by 200 in 320, is still InsideBox.
    int box;
    EThumbnail result;
    // For Made the thumbnail's size, for InsideBox the picture's own size once upright, for
    // Undecodable 0 by 0.
    int width;
    int height;
    // Set only in the HEIC and TIFF rows that are Made. The copy is brought down to 2048 on its
    // longer side, 3000 by 2000 to 2048 by 1365, and a smaller picture keeps its size: 200 by 100
    // stays so.
    int viewWidth = 0;  // of the view copy, when one is made
    int viewHeight = 0;
  } const rows[] = {
      {"landscape.jpg", Encode(Halves(1000, 500), "JPEG"), 320, EThumbnail::Made, 320, 160},
      {"portrait.jpg", WithOrientation(Encode(Halves(800, 600), "JPEG"), 6), 320, EThumbnail::Made, 240, 320},
      {"mirrored.jpg", WithOrientation(Encode(Halves(800, 600), "JPEG"), 5), 200, EThumbnail::Made, 150, 200},
      {"upside-down.jpg", WithOrientation(Encode(Halves(800, 600), "JPEG"), 3), 320, EThumbnail::Made, 320, 240},
      {"thin.jpg", Encode(Halves(3000, 2), "JPEG"), 320, EThumbnail::Made, 320, 1},
      {"clear.gif", Gif(clear), 320, EThumbnail::Made, 320, 240},
      {"square.bmp", Encode(Halves(640, 640), "BMP"), 64, EThumbnail::Made, 64, 64},
      {"tiny.jpg", Encode(Halves(16, 8), "JPEG"), 320, EThumbnail::InsideBox, 16, 8},
      {"edge.jpg", Encode(Halves(320, 200), "JPEG"), 320, EThumbnail::InsideBox, 320, 200},
      {"turned-tiny.jpg", WithOrientation(Encode(Halves(300, 100), "JPEG"), 8), 320, EThumbnail::InsideBox, 100, 300},
      // Turned as browsers turn them: a PNG by an eXIf chunk before its data
      // only, a WebP never.
      {"turned-tiny.png", WithPngOrientation(Encode(Halves(300, 100), "PNG"), 6, true), 320, EThumbnail::InsideBox,
       100, 300},
      {"late-exif.png", WithPngOrientation(Encode(Halves(300, 100), "PNG"), 6, false), 320, EThumbnail::InsideBox, 300,
       100},
      {"turned.png", WithPngOrientation(Encode(Halves(800, 600), "PNG"), 8, true), 320, EThumbnail::Made, 240, 320},
      {"turned-tiny.webp", WithWebpOrientation(Encode(Halves(300, 100), "WEBP"), 300, 100, 6), 320,
       EThumbnail::InsideBox, 300, 100},
      {"turned.webp", WithWebpOrientation(Encode(Halves(800, 600), "WEBP"), 800, 600, 6), 320, EThumbnail::Made, 320,
       240},
      {"broken.jpg", QByteArray("\xff\xd8\xff\xe0") + " not really a picture", 320, EThumbnail::Undecodable, 0, 0},
      {"empty.gif", QByteArray(), 320, EThumbnail::Undecodable, 0, 0},
      {"header-only.jpg", Encode(Halves(1000, 800), "JPEG").left(400), 320, EThumbnail::Undecodable, 0, 0},
      // Read by its content, whatever its name says.
      {"named-wrong.gif", Encode(Halves(1000, 500), "JPEG"), 320, EThumbnail::Made, 320, 160},
      {"really-a-png.jpg", Encode(Halves(1000, 500), "PNG"), 320, EThumbnail::Made, 320, 160},
      {"screen.png", Encode(Halves(1280, 800), "PNG"), 320, EThumbnail::Made, 320, 200},
      {"icon.png", Encode(Halves(64, 64), "PNG"), 320, EThumbnail::InsideBox, 64, 64},
      {"photo.webp", Encode(Halves(1000, 750), "WEBP"), 320, EThumbnail::Made, 320, 240},
      {"clear.webp", Encode(clear, "WEBP"), 100, EThumbnail::Made, 100, 75},
      {"thin.webp", Encode(Halves(3000, 2), "WEBP"), 320, EThumbnail::Made, 320, 1},
      {"photo.avif", Heif(Halves(1000, 750), true), 320, EThumbnail::Made, 320, 240},
      {"small.avif", Heif(Halves(200, 100), true), 320, EThumbnail::InsideBox, 200, 100},
      // Browsers show neither: a thumbnail whatever the size, and a copy.
      {"photo.heic", Heif(Halves(3000, 2000), false), 320, EThumbnail::Made, 320, 213, 2048, 1365},
      {"small.heic", Heif(Halves(200, 100), false), 320, EThumbnail::Made, 200, 100, 200, 100},
      {"scan.tiff", Encode(Halves(1000, 1400), "TIFF"), 320, EThumbnail::Made, 228, 320, 1000, 1400},
      // Crafted: bounded by what they declare, or cut short.
      {"bomb.png", Encode(Halves(1000, 1000), "PNG").replace(QByteArray("\0\0\x03\xe8\0\0\x03\xe8", 8),
                                                           QByteArray("\0\x01\x86\xa0\0\x01\x86\xa0", 8)),
       320, EThumbnail::Undecodable, 0, 0},
      {"bomb.heic", WithBoxWord(WithBoxWord(Heif(Halves(640, 480), false), "ispe", 4, 30000), "ispe", 8, 30000), 320,
       EThumbnail::Undecodable, 0, 0},
      {"bomb.avif", WithBoxWord(WithBoxWord(Heif(Halves(640, 480), true), "ispe", 4, 30000), "ispe", 8, 30000), 320,
       EThumbnail::Undecodable, 0, 0},
      {"huge.tiff", TiffClaiming(Encode(Halves(1000, 800), "TIFF"), 60000, 60000), 320, EThumbnail::Undecodable, 0,
       0},
      {"cut.heic",
       [] {
         // Noise compresses badly, so the coded picture makes up nearly all of the file and the
         // cut takes away a good part of it.
         const QByteArray whole = Heif(Noise(1000, 750), false);
         return whole.left(whole.size() / 2);
       }(),
       320, EThumbnail::Undecodable, 0, 0},
      {"cut.png", Encode(Noise(1000, 750), "PNG").left(3000), 320, EThumbnail::Undecodable, 0, 0},
      {"cut.webp", Encode(Noise(1000, 750), "WEBP").left(3000), 320, EThumbnail::Undecodable, 0, 0},
  };
  // Every row asks for a view copy, so the rows with no view size also check that none is made
  // where it is not needed.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray source = m_temp.WriteFile(row.name, row.bytes);
    const QByteArray destination = m_temp.PathOf(QByteArray(row.name) + ".thumb");
    const QByteArray view = m_temp.PathOf(QByteArray(row.name) + ".view");
    const SThumbnail made = Make(source, row.box, destination, O_WRONLY, view);
    EXPECT_EQ(made.m_result, row.result);
    EXPECT_EQ(made.m_nWidth, row.width);
    EXPECT_EQ(made.m_nHeight, row.height);
    EXPECT_EQ(QSize(made.m_nViewWidth, made.m_nViewHeight), QSize(row.viewWidth, row.viewHeight));
    // Make has created the view file in any case. Left empty, it loads as a null image of 0 by 0,
    // which matches the row's default of 0.
    EXPECT_EQ(QImage(QFile::decodeName(view)).size(), QSize(row.viewWidth, row.viewHeight).expandedTo(QSize()));
    // The destination exists too, whatever the result, so its length tells whether anything was
    // written: InsideBox and Undecodable must leave it empty.
    EXPECT_EQ(QFileInfo(QFile::decodeName(destination)).size() > 0, row.result == EThumbnail::Made);
    if (row.result != EThumbnail::Made) continue;
    // The name ends in .thumb, which says nothing of a format, so the reader has to find JPEG in
    // the bytes themselves.
    QImageReader reader(QFile::decodeName(destination));
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage thumbnail = reader.read();
    EXPECT_EQ(thumbnail.size(), QSize(row.width, row.height));
  }
}

// The picture is square, so its size is 240 by 240 however it is turned and only the colours can
// show a mistake. The points lie in the middle of each half: upright, red is at x 60 and blue at x
// 180, and orientation 3, a half turn, swaps them.
TEST_F(QtThumbnailMakerTest, TurnedUprightByItsOrientation) {
  // 6: the camera was turned clockwise, so the picture's left edge is its top.
  // 8: turned the other way, the left edge is its bottom.
  struct {
    int orientation;
    QPoint red;
    QPoint blue;
  } const rows[] = {
      {1, {60, 120}, {180, 120}},
      {6, {120, 60}, {120, 180}},
      {8, {120, 180}, {120, 60}},
      {3, {180, 120}, {60, 120}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.orientation);
    const QImage picture = Halves(800, 800);
    for (const QByteArray& bytes : {WithOrientation(Encode(picture, "JPEG"), row.orientation),
                                    WithPngOrientation(Encode(picture, "PNG"), row.orientation, true)}) {
      // The first four bytes in hex name the format in a failure message, ffd8 at the start for
      // JPEG and 89504e47 for PNG.
      SCOPED_TRACE(bytes.left(4).toHex().constData());
      const QByteArray source = m_temp.WriteFile("turned", bytes);
      ASSERT_EQ(Make(source, 240, Destination()).m_result, EThumbnail::Made);
      const QImage thumbnail(QFile::decodeName(Destination()));
      // JPEG does not keep colours exactly, so they are compared with some room.
      EXPECT_TRUE(IsNear(thumbnail.pixel(row.red), qRgb(255, 0, 0)));
      EXPECT_TRUE(IsNear(thumbnail.pixel(row.blue), qRgb(0, 0, 255)));
    }
  }
}

// The picture left and right halves red and blue, its own thumbnail green,
// so the thumbnail made shows which was read.
TEST_F(QtThumbnailMakerTest, AHeifsOwnThumbnailIsReadWhereItCoversTheBox) {
  // Has the 4 to 3 shape of the main picture, so the size of the result is the same whichever was
  // read and only the colour tells.
  QImage green(1200, 900, QImage::Format_RGB32);
  green.fill(Qt::green);
  struct {
    const char* name;
    bool bAvif;
    // Enough when it equals the box: 320 serves a box of 320, 200 does not.
    int thumbnailSide;
    int box;
    bool bThumbnailRead;
  } const rows[] = {
      {"larger.avif", true, 480, 320, true},
      {"exact.avif", true, 320, 320, true},
      {"smaller.avif", true, 200, 320, false},
      // Its view copy needs more than the thumbnail holds.
      {"larger.heic", false, 480, 320, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray source =
        m_temp.WriteFile(row.name, Heif(Halves(1200, 900), row.bAvif, {}, green, row.thumbnailSide));
    const QByteArray view = m_temp.PathOf(QByteArray(row.name) + ".view");
    const SThumbnail made = Make(source, row.box, Destination(), O_WRONLY, view);
    ASSERT_EQ(made.m_result, EThumbnail::Made);
    EXPECT_EQ(QSize(made.m_nWidth, made.m_nHeight), QSize(row.box, row.box * 3 / 4));
    const QImage thumbnail(QFile::decodeName(Destination()));
    // Stops here on a wrong size, since the pixel read below has to lie inside the image.
    ASSERT_EQ(thumbnail.size(), QSize(made.m_nWidth, made.m_nHeight));
    // A quarter in from the left, (80, 120) in 320 by 240, is well within the red half, so red
    // means the main picture and green its thumbnail.
    const QPoint left(thumbnail.width() / 4, thumbnail.height() / 2);
    EXPECT_TRUE(IsNear(thumbnail.pixel(left), row.bThumbnailRead ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
  }
}

// JPEG has no transparency, and Qt::transparent is black underneath, so merely dropping the alpha
// would give black here.
TEST_F(QtThumbnailMakerTest, ClearPartsOfAGifTurnWhite) {
  QImage clear(400, 300, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const QByteArray source = m_temp.WriteFile("clear.gif", Gif(clear));
  ASSERT_EQ(Make(source, 320, Destination()).m_result, EThumbnail::Made);
  EXPECT_TRUE(IsNear(QImage(QFile::decodeName(Destination())).pixel(100, 100), qRgb(255, 255, 255)));
}

TEST_F(QtThumbnailMakerTest, AWriteThatFailsSaysWhy) {
  const QByteArray source = m_temp.WriteFile("noise.jpg", Encode(Noise(1200, 900), "JPEG"));
  SThumbnail made = Make(source, 320, Destination(), O_RDONLY);
  EXPECT_EQ(made.m_result, EThumbnail::WriteFailed);
  EXPECT_EQ(made.m_sReason, QString::fromLocal8Bit(strerror(EBADF)));

  // A full disk, as a file size limit gives it: the write stops part way.
  // Qt scales on threads of its own, so this cannot run in a forked child;
  // the limit is lowered for the test's own process and put back.
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Must be ignored before the limit comes down: by default SIGXFSZ ends the process, while
  // ignored it lets the write return EFBIG.
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = before;
  // Only the soft limit is lowered, as an ordinary process could not raise the hard one again.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  made = Make(source, 320, Destination());
  // Put back before the checks, so that nothing that follows, a report of a failure included,
  // writes under the limit.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(made.m_result, EThumbnail::WriteFailed);
  EXPECT_EQ(made.m_sReason, QString::fromLocal8Bit(strerror(EFBIG)));
}

TEST_F(QtThumbnailMakerTest, ManyThreadsAtOnce) {
  const QByteArray jpeg = m_temp.WriteFile("a.jpg", WithOrientation(Encode(Noise(1600, 1200), "JPEG"), 6));
  const QByteArray gif = m_temp.WriteFile("b.gif", Gif(Halves(900, 300)));
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed. With bool in place of int the
  // elements would share bytes and the threads would race.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        // Call numbers stay below 10, so the 48 names differ: thread 7 and call 5 give t75.jpg.
        const QByteArray destination = m_temp.PathOf("t" + QByteArray::number(t * 10 + i) + ".jpg");
        const SThumbnail made = Make(i % 2 ? gif : jpeg, 300, destination);
        // The GIF of 900 by 300 comes to 300 by 100. The JPEG of 1600 by 1200 is 1200 by 1600 once
        // turned, which comes to 225 by 300.
        const QSize expected = i % 2 ? QSize(300, 100) : QSize(225, 300);
        if (made.m_result != EThumbnail::Made || QSize(made.m_nWidth, made.m_nHeight) != expected ||
            QImage(QFile::decodeName(destination)).size() != expected)
          ++wrong[t];
      }
    });
  }
  // All threads have to be done before `wrong` is read, and destroying one not joined would end
  // the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
