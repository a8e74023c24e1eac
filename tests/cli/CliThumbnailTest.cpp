#include <QRegularExpression>

#include "CliTest.h"

namespace {

// A grey 24-bit BMP, which needs no image library to write.
QByteArray Bmp(int width, int height) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const int pixelBytes = rowBytes * height;
  auto word = [](QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  QByteArray out("BM");
  word(out, 54 + pixelBytes, 4);
  word(out, 0, 4);
  word(out, 54, 4);
  word(out, 40, 4);
  word(out, width, 4);
  word(out, height, 4);
  word(out, 1, 2);
  word(out, 24, 2);
  word(out, 0, 4);
  word(out, pixelBytes, 4);
  word(out, 2835, 4);
  word(out, 2835, 4);
  word(out, 0, 4);
  word(out, 0, 4);
  return out + QByteArray(pixelBytes, '\x80');
}

}  // namespace

TEST_F(CliTest, ThumbnailOptionsEndToEnd) {
  MakeFolder("in");
  WriteFile(Path("in/big.bmp"), Bmp(200, 100));
  WriteFile(Path("in/small.bmp"), Bmp(40, 20));
  const std::vector<QByteArray> kinds = {"--no-config", "--types", "", "--other", "bmp", "--names", "none"};
  auto run = [&](std::vector<QByteArray> options) {
    options.insert(options.begin(), kinds.begin(), kinds.end());
    options.push_back(Path("in"));
    return Run(options);
  };

  const QByteArray page = Path("web/page.htm");
  SCliResult result = run({"--thumbnails", "--thumbnail-size", "64", "-o", page});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_EQ(result.m_out, page + '\n');
  const QString text = QString::fromUtf8(ReadFile(page));
  const QRegularExpression big(
      QRegularExpression::escape(
          QStringLiteral(R"(<A href="../in/big.bmp"><IMG src="page_files/KEY_64x32.jpg" width="64" )"
                         R"(height="32" border="0" alt="" loading="lazy"></A>)"))
          .replace(QStringLiteral("KEY"), QStringLiteral("[0-9a-f]{32}")));
  EXPECT_TRUE(big.match(text).hasMatch()) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral(R"(<A href="../in/small.bmp"><IMG src="../in/small.bmp" width="40" )"
                                           R"(height="20" border="0" alt="" loading="lazy"></A>)")));
  const QStringList files = FolderContents(Path("web/page_files"));
  ASSERT_EQ(files.size(), 3);
  EXPECT_EQ(files[0], QStringLiteral(".pemtar-page-files"));
  EXPECT_EQ(files[1], QStringLiteral(".pemtar-uses-page.htm"));
  EXPECT_TRUE(files[2].endsWith(QStringLiteral("_64x32.jpg")));

  // Off, the page is the one without thumbnails, byte for byte.
  result = run({"--no-thumbnails", "-o", page});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  ASSERT_EQ(run({"-o", Path("web/plain.htm")}).m_nStatus, 0);
  EXPECT_EQ(ReadFile(page), ReadFile(Path("web/plain.htm")));
  EXPECT_TRUE(ReadFile(page).contains(R"(<IMG src="../in/big.bmp" border="0">)"));

  // Standard output has no folder beside it: the option is refused, and a
  // stored choice gives a page without thumbnails.
  result = run({"--thumbnails", "-o", "-"});
  EXPECT_EQ(result.m_nStatus, 2);
  EXPECT_EQ(result.m_out, "");
  EXPECT_TRUE(result.m_err.startsWith(
      "pemtar-cli: A page written to standard output has no folder beside it for --thumbnails.\n"))
      << result.m_err.constData();
  WriteProfile("[Quorvane]\nm_bThumbnail=0\nm_bEx_All=-1\nm_bEx_jpg=-1\nm_bEx_gif=-1\nm_sEx_other=bmp\n");
  result = Run({"-o", "-", Path("in")});
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_TRUE(result.m_out.contains("big.bmp\" border=\"0\">")) << result.m_out.constData();

  // The stored choice is the default for a page in a file; --list ignores it.
  result = Run({"-o", Path("stored/page.htm"), Path("in")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_TRUE(
      ReadFile(Path("stored/page.htm")).contains(R"(width="200" height="100" border="0" alt="" loading="lazy")"));
  result = Run({"--list", "--thumbnails", "-o", Path("listed/page.htm"), Path("in")});
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_EQ(result.m_out, Path("in/big.bmp") + '\n' + Path("in/small.bmp") + '\n');
  EXPECT_FALSE(Exists("listed"));
}

// Qt's own warnings, such as the JPEG decoder's for a cut-off file, are named
// like every other line the program writes to standard error.
TEST_F(CliTest, QtWarningsAreNamed) {
  MakeFolder("in");
  // An 80x80 baseline JPEG whose scan stops short.
  const QByteArray cutOff =
      QByteArray::fromHex(
          "ffd8ffe000104a46494600010200000100010000ffdb004300083e3e493e"
          "49555555555555645d6468686864646464686868707070838383707070686870707c7c83838f938f8787838793939b9b"
          "9bbabab2b2d9d9e0ffffffffc4004a000100000000000000000000000000000000010100000000000000000000000000"
          "000000100100000000000000000000000000000000110100000000000000000000000000000000ffc000110800500050"
          "03011200021200031200ffda000c03010002110311003f00") +
      QByteArray(67, '\0');
  WriteFile(Path("in/cut.jpg"), cutOff);
  const SCliResult result =
      Run({"--no-config", "--thumbnails", "--thumbnail-size", "64", "-o", Path("web/page.htm"), Path("in")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_TRUE(result.m_err.contains("qt.gui.imageio.jpeg: ")) << result.m_err.constData();
  for (const QByteArray& line : result.m_err.split('\n')) {
    if (!line.isEmpty()) {
      EXPECT_TRUE(line.startsWith("pemtar-cli: ")) << line.constData();
    }
  }
}
