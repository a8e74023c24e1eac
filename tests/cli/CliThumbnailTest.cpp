#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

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
  // The page's list is named after its folder and itself.
  EXPECT_TRUE(files[1].startsWith(QStringLiteral(".pemtar-uses-")) && files[1].endsWith(QStringLiteral("-page.htm")))
      << files[1].toStdString();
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

namespace {

// The thumbnails a page names in its companion folder.
std::vector<QByteArray> ThumbnailsNamed(const QByteArray& page, const QByteArray& folder) {
  std::vector<QByteArray> names;
  const QRegularExpression source(QStringLiteral("src=\"%1/([^\"]+)\"").arg(QString::fromUtf8(folder)));
  for (const QRegularExpressionMatch& match : source.globalMatch(QString::fromUtf8(page)))
    names.push_back(match.captured(1).toUtf8());
  return names;
}

const std::vector<QByteArray> kBmpPage = {"--no-config", "--types", "", "--other", "bmp", "--names", "none",
                                          "-q",          "--thumbnails", "--thumbnail-size", "64"};

}  // namespace

// Runs for pages of one folder at once, two of them for the same page,
// each with pictures of its own: each waits for the one using the folder,
// so no run prunes what another's page is about to name.
TEST_F(CliTest, RunsAtOnceLeaveNoDeadThumbnail) {
  const QByteArray sets[] = {"a", "b", "c"};
  for (const QByteArray& set : sets) {
    MakeFolder(set);
    for (int i = 0; i < 100; ++i) WriteFile(Path(set + "/p" + QByteArray::number(i) + ".bmp"), Bmp(80, 40 + i % 7));
  }
  const QByteArray pages[] = {Path("web/index.htm"), Path("web/index.html"), Path("web/index.htm")};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<SCliResult> results(std::size(pages));
    std::vector<std::thread> runs;
    for (size_t p = 0; p < std::size(pages); ++p)
      runs.emplace_back([&, p] {
        std::vector<QByteArray> arguments = kBmpPage;
        arguments.insert(arguments.end(), {"-o", pages[p], Path(sets[(p + round) % std::size(sets)])});
        results[p] = Run(arguments);
      });
    for (std::thread& run : runs) run.join();
    for (const SCliResult& result : results) ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
    for (const QByteArray& page : {pages[0], pages[1]}) {
      const std::vector<QByteArray> named = ThumbnailsNamed(ReadFile(page), "index_files");
      EXPECT_EQ(named.size(), 100u);
      for (const QByteArray& name : named) EXPECT_TRUE(Exists("web/index_files/" + name)) << name.constData();
    }
  }
  for (const QString& name : FolderContents(Path("web/index_files")))
    EXPECT_FALSE(name.contains(QStringLiteral(".part-"))) << name.toStdString();
}

// A run waits for the one holding the folder and says so, or with --no-wait
// fails at once naming the folder; the page then stays as it was.
TEST_F(CliTest, ARunWaitsForTheFolderOrFailsWithNoWait) {
  MakeFolder("in");
  WriteFile(Path("in/a.bmp"), Bmp(80, 40));
  std::vector<QByteArray> arguments = kBmpPage;
  arguments.insert(arguments.end(), {"-o", Path("web/index.htm"), Path("in")});
  ASSERT_EQ(Run(arguments).m_nStatus, 0);
  const QByteArray before = ReadFile(Path("web/index.htm"));
  const int marker = open(Path("web/index_files/.pemtar-page-files").constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(marker, LOCK_EX), 0);

  std::vector<QByteArray> impatient = arguments;
  impatient.push_back("--no-wait");
  WriteFile(Path("in/b.bmp"), Bmp(90, 40));
  const SCliResult refused = Run(impatient);
  EXPECT_EQ(refused.m_nStatus, 1);
  EXPECT_TRUE(refused.m_err.contains("pemtar-cli: " + Path("web/index_files") +
                                     ": another run of pemtar is using this folder; try again once it has finished\n"))
      << refused.m_err.constData();
  EXPECT_EQ(ReadFile(Path("web/index.htm")), before);

  arguments.erase(std::find(arguments.begin(), arguments.end(), QByteArray("-q")));
  int terminal = -1;
  int out = -1;
  const pid_t child = m_runner.StartOnTerminal(arguments, &terminal, &out);
  QByteArray shown;
  const QByteArray waiting = QStringLiteral("…待機中").toUtf8();
  for (int step = 0; step < 3000 && !shown.contains(waiting); ++step) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 10) > 0) {
      char buffer[4096];
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      shown.append(buffer, got);
    }
  }
  EXPECT_TRUE(shown.contains(waiting)) << shown.constData();
  close(marker);
  const SCliResult waited = CCliRunner::Wait(child, terminal, out);
  EXPECT_EQ(waited.m_nStatus, 0) << waited.m_err.constData();
  EXPECT_EQ(ThumbnailsNamed(ReadFile(Path("web/index.htm")), "index_files").size(), 2u);
}

// Only a page in a regular file or a new one has a folder beside it; the
// rest refuse the options as standard output does, and make no folder.
TEST_F(CliTest, MediaNeedAPageInARegularFile) {
  MakeFolder("in");
  WriteFile(Path("in/a.bmp"), Bmp(80, 40));
  ASSERT_EQ(mkfifo(Path("pipe").constData(), 0600), 0);
  WriteFile(Path("page.htm"), "a page");
  ASSERT_EQ(symlink(Path("page.htm").constData(), Path("link.htm").constData()), 0);
  struct SRow {
    QByteArray m_output;
    const char* m_option;
  } const rows[] = {{"/dev/stdout", "--thumbnails"}, {"/dev/null", "--players"}, {Path("pipe"), "--thumbnails"},
                    {Path("in"), "--players"}, {Path("link.htm"), "--thumbnails"}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_output.constData());
    const SCliResult result = Run({"--no-config", row.m_option, "-o", row.m_output, Path("in")});
    EXPECT_EQ(result.m_nStatus, 2);
    EXPECT_TRUE(result.m_err.startsWith("pemtar-cli: " + row.m_output +
                                        " is not a regular file, so a page written there has no folder beside it for " +
                                        row.m_option + ".\n"))
        << result.m_err.constData();
    EXPECT_FALSE(QFile::exists(QFile::decodeName(row.m_output + "_files")));
  }
}

// A page made again without thumbnails drops its list, so its thumbnails
// go; a list that cannot be read keeps every file, and says so once the
// page is in place.
TEST_F(CliTest, APageWithoutThumbnailsLetsItsFilesGo) {
  MakeFolder("in");
  WriteFile(Path("in/a.bmp"), Bmp(80, 40));
  std::vector<QByteArray> arguments = kBmpPage;
  arguments.insert(arguments.end(), {"-o", Path("web/index.htm"), Path("in")});
  ASSERT_EQ(Run(arguments).m_nStatus, 0);
  ASSERT_EQ(FolderContents(Path("web/index_files")).size(), 3);

  const QByteArray huge = Path("web/index_files/.pemtar-uses-index.html");
  WriteFile(Path("web/index.html"), "page");
  WriteFile(huge, "page index.html\n");
  ASSERT_EQ(truncate(huge.constData(), 20 << 20), 0);
  std::vector<QByteArray> plain = {"--no-config", "--types", "", "--other", "bmp", "--no-thumbnails",
                                   "-o",          Path("web/index.htm"), Path("in")};
  SCliResult result = Run(plain);
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_EQ(result.m_out, Path("web/index.htm") + '\n');
  EXPECT_EQ(result.m_err, "pemtar-cli: " + Path("web/index_files") +
                              ": no file was removed, as a page's list could not be read: .pemtar-uses-index.html: " +
                              strerror(EFBIG) + "\n");
  EXPECT_EQ(FolderContents(Path("web/index_files")).size(), 3);

  ASSERT_EQ(unlink(huge.constData()), 0);
  result = Run(plain);
  EXPECT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_EQ(result.m_err, "");
  EXPECT_EQ(FolderContents(Path("web/index_files")), QStringList{QStringLiteral(".pemtar-page-files")});
}

// A pipe named like a picture would hang a reader for ever, and a link to a
// device would feed one without end: neither is opened, and each keeps its
// plain cell beside a picture that gets its thumbnail.
TEST_F(CliTest, ThumbnailsOfWhatIsNoFileEndTheRun) {
  MakeFolder("in");
  WriteFile(Path("in/big.bmp"), Bmp(200, 100));
  ASSERT_EQ(mkfifo(Path("in/x.jpg").constData(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("in/y.jpg").constData()), 0);
  const SCliResult result = Run({"--no-config", "--types", "jpg", "--other", "bmp", "--names", "none", "--thumbnails",
                                 "--thumbnail-size", "64", "-o", Path("web/page.htm"), Path("in")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_EQ(result.m_err, "");
  const QByteArray page = ReadFile(Path("web/page.htm"));
  EXPECT_TRUE(page.contains(R"(<IMG src="../in/x.jpg" border="0">)")) << page.constData();
  EXPECT_TRUE(page.contains(R"(<IMG src="../in/y.jpg" border="0">)")) << page.constData();
  EXPECT_TRUE(page.contains(R"(width="64" height="32" border="0" alt="" loading="lazy">)")) << page.constData();
}

// The decoders' warnings, such as the JPEG decoder's for a cut-off file, stay
// in the thumbnails' worker, as a hostile file could have it write without
// end; whatever else reaches standard error is named like every other line.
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
  EXPECT_FALSE(result.m_err.contains("qt.gui.imageio")) << result.m_err.constData();
  for (const QByteArray& line : result.m_err.split('\n')) {
    if (!line.isEmpty()) {
      EXPECT_TRUE(line.startsWith("pemtar-cli: ")) << line.constData();
    }
  }
}

namespace {

// One second of silent 8-bit mono PCM, which a browser plays as it is.
QByteArray SilentWave() {
  QByteArray wave("RIFF");
  auto word = [&](quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) wave += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  word(36 + 8000, 4);
  wave += "WAVEfmt ";
  word(16, 4);
  word(1, 2);
  word(1, 2);
  word(8000, 4);
  word(8000, 4);
  word(1, 2);
  word(8, 2);
  wave += "data";
  word(8000, 4);
  return wave + QByteArray(8000, '\x80');
}

// The system's texts for a process out of descriptors or processes.
bool NamesAShortage(const QByteArray& err) {
  for (int error : {EMFILE, ENFILE, EAGAIN, ENOMEM})
    if (err.contains(strerror(error))) return true;
  return false;
}

}  // namespace

// However few descriptors the program may hold, it either writes the page
// it writes with all it can hold, byte for byte, or fails with the system's
// reason: never a page with thumbnails, players or facts quietly missing.
TEST_F(CliTest, ADescriptorLimitFailsWithAReasonOrWritesTheWholePage) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers test whether memory can be read through a pipe of their
  // own; short of descriptors they report sound objects as broken.
  GTEST_SKIP() << "skipped under the sanitizers, which need descriptors of their own";
#endif
  MakeFolder("in");
  for (int i = 0; i < 6; ++i) WriteFile(Path("in/p" + QByteArray::number(i) + ".bmp"), Bmp(200 + i, 100));
  std::vector<QByteArray> options = {"--no-config", "--all", "-q", "--thumbnails", "--thumbnail-size", "64",
                                     "--dimensions", "--duration"};
  if (std::system("ffmpeg -version >/dev/null 2>&1") == 0) {
    WriteFile(Path("in/s.wav"), SilentWave());
    options.push_back("--players");
  }
  const auto run = [&](const QByteArray& page) {
    std::vector<QByteArray> arguments = options;
    arguments.insert(arguments.end(), {"-o", page, Path("in")});
    return Run(arguments);
  };
  const SCliResult whole = run(Path("whole/page.htm"));
  ASSERT_EQ(whole.m_nStatus, 0) << whole.m_err.constData();
  const QByteArray expected = ReadFile(Path("whole/page.htm"));
  ASSERT_TRUE(expected.contains(R"(width="64" height="32")")) << expected.constData();

  // Every seventh limit, to 64: the step from failing to writing lies at a
  // different limit on each machine, by its cores.
  int written = 0;
  for (int limit = 8; limit <= 64; limit += 7) {
    SCOPED_TRACE(limit);
    m_runner.SetDescriptorLimit(limit);
    const QByteArray page = Path("at" + QByteArray::number(limit) + "/page.htm");
    const SCliResult result = run(page);
    if (result.m_nStatus == 0) {
      ++written;
      EXPECT_EQ(ReadFile(page), expected);
    } else {
      EXPECT_EQ(result.m_nStatus, 1) << result.m_err.constData();
      EXPECT_TRUE(NamesAShortage(result.m_err)) << result.m_err.constData();
    }
  }
  // Enough to spare makes the whole page.
  EXPECT_GT(written, 0);
}

// A picture deeper than one system call reaches by its path is read through
// the folders on its way, so it gets its thumbnail and its facts like any
// other.
TEST_F(CliTest, APictureAtAPathPastPathMaxGetsItsThumbnailAndFacts) {
  MakeFolder("deep");
  int folder = open(Path("deep").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  QByteArray path = Path("deep");
  for (int level = 0; level < 30; ++level) {
    const QByteArray name = QByteArray::number(level) + QByteArray(200, 'x');
    ASSERT_EQ(mkdirat(folder, name.constData(), 0755), 0);
    const int next = openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    ASSERT_GE(next, 0);
    folder = next;
    path += '/' + name;
  }
  const int picture = openat(folder, "pic.bmp", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  close(folder);
  ASSERT_GE(picture, 0);
  const QByteArray bmp = Bmp(200, 100);
  ASSERT_EQ(write(picture, bmp.constData(), bmp.size()), bmp.size());
  close(picture);
  ASSERT_GT((path + "/pic.bmp").size(), 6000);

  const SCliResult result = Run({"--no-config", "--all", "--subfolders", "--thumbnails", "--thumbnail-size", "64",
                                 "--dimensions", "-o", Path("web/page.htm"), Path("deep")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  EXPECT_EQ(result.m_err, "");
  EXPECT_TRUE(ReadFile(Path("web/page.htm")).contains(R"(width="64" height="32" border="0")"));
  QByteArray facts;
  for (const QString& name : FolderContents(Path("web/page_files")))
    if (name.endsWith(QStringLiteral(".facts"))) facts = ReadFile(Path("web/page_files/") + name.toUtf8());
  EXPECT_TRUE(facts.contains(" picture yes size 200x100\n")) << facts.constData();
}

// What a decoder's library prints of a file, here the TIFF reader's warning
// of a tag it does not know, comes out as one line of the program's, after
// its name and the file's.
TEST_F(CliTest, ALibrarysLinesAreNamedOnceAFile) {
  MakeFolder("in");
  // A 40 by 30 grey TIFF with one tag no reader knows.
  const int width = 40, height = 30;
  struct SField {
    quint16 m_tag, m_type;
    quint32 m_value;
  };
  const std::vector<SField> fields = {{256, 3, width}, {257, 3, height}, {258, 3, 8},   {259, 3, 1},
                                      {262, 3, 1},     {273, 4, 0},      {277, 3, 1},   {278, 3, height},
                                      {279, 4, width * height},          {65000, 3, 7}};
  QByteArray tiff("II*\0\x08\0\0\0", 8);
  auto put = [&](quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  put(static_cast<quint32>(fields.size()), 2);
  const quint32 pixels = 8 + 2 + static_cast<quint32>(fields.size()) * 12 + 4;
  for (const SField& field : fields) {
    put(field.m_tag, 2);
    put(field.m_type, 2);
    put(1, 4);
    put(field.m_tag == 273 ? pixels : field.m_value, 4);
  }
  put(0, 4);
  tiff += QByteArray(width * height, '\x80');
  const QByteArray odd = Path("in/odd.tif");
  WriteFile(odd, tiff);
  WriteFile(Path("in/plain.bmp"), Bmp(200, 100));

  const SCliResult result = Run({"--no-config", "--all", "--thumbnails", "--thumbnail-size", "64", "--dimensions",
                                 "-o", Path("web/page.htm"), Path("in")});
  ASSERT_EQ(result.m_nStatus, 0) << result.m_err.constData();
  const QList<QByteArray> lines = result.m_err.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 1) << result.m_err.constData();
  EXPECT_TRUE(lines[0].startsWith("pemtar-cli: " + odd + ": ")) << result.m_err.constData();
  EXPECT_TRUE(lines[0].contains("65000")) << result.m_err.constData();
  // The picture is read all the same.
  EXPECT_TRUE(ReadFile(Path("web/page.htm")).contains(R"(width="40" height="30")"));
}
