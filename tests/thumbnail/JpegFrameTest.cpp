/*
 * Gives ReadJpegFrame well-formed and malformed files and compares the size, component count,
 * coding mode and coefficient bytes it reports with values worked out by hand. It also checks that
 * the descriptor's own position is left alone, whether the read succeeds or not.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "JpegBombs.h"
#include "TempFolder.h"
#include "TestPictures.h"
#include "thumbnail/JpegFrame.h"

namespace {

TEST(JpegFrameTest, WhatTheFrameDeclares) {
  CTempFolder temp;
  const QByteArray photo = Encode(Halves(1000, 500), "JPEG");
  struct {
    const char* name;
    QByteArray bytes;
    bool bRead;
    int width;
    int height;
    int components;
    bool bProgressive;
    // A block takes 128 bytes, 64 coefficients of two bytes. At 4:2:0, 1000 by 500 is 63 by 32
    // MCUs: 126 by 64 luma blocks and two chroma planes of 63 by 32, together 12096 blocks or
    // 1548288 bytes.
    qint64 coefficientBytes;
  } const rows[] = {
      // Qt writes colour at 4:2:0: the luma in 16-pixel MCUs of four blocks.
      {"photo.jpg", photo, true, 1000, 500, 3, false, (63 * 2 * 32 * 2 + 2 * 63 * 32) * 128},
      {"progressive.jpg", JpegHeader(46000, 46000, 1, true), true, 46000, 46000, 1, true, 5750LL * 5750 * 128},
      {"fill-bytes.jpg", photo.left(2) + "\xff\xff\xff" + photo.mid(2), true, 1000, 500, 3, false,
       (63 * 2 * 32 * 2 + 2 * 63 * 32) * 128},
      {"scan-first.jpg", QByteArray("\xff\xd8\xff\xda\x00\x02", 6) + photo.mid(2), false, 0, 0, 0, false, 0},
      {"cut-short.jpg", photo.left(40), false, 0, 0, 0, false, 0},
      {"not-a-jpeg.gif", QByteArray("GIF89a"), false, 0, 0, 0, false, 0},
      {"zero-width.jpg", JpegHeader(0, 10, 1, false), false, 0, 0, 0, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int fd = open(temp.WriteFile(row.name, row.bytes).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A position other than the start catches a reader that begins where the descriptor stands, or
    // one that moves it.
    lseek(fd, 7, SEEK_SET);
    SJpegFrame frame;
    EXPECT_EQ(ReadJpegFrame(fd, &frame), row.bRead);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);  // the reader's offset is its own
    close(fd);
    if (!row.bRead) continue;
    EXPECT_EQ(frame.m_nWidth, row.width);
    EXPECT_EQ(frame.m_nHeight, row.height);
    EXPECT_EQ(frame.m_nComponents, row.components);
    EXPECT_EQ(frame.m_bProgressive, row.bProgressive);
    EXPECT_EQ(frame.m_nCoefficientBytes, row.coefficientBytes);
  }
}

}  // namespace
