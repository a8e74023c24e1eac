#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "QtPrinters.h"
#include "page/PageSettings.h"
#include "platform/Profile.h"
#include "selection/MainChoices.h"

namespace {

using Lines = std::vector<std::string>;

// The test main points XDG_CONFIG_HOME at a folder of its own.
QString ProfilePath() { return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Vexby/pemtar.conf"); }

// "key=value" for each stored value, in the order of its table, with flags as
// the boxes show them.
template <typename Record>
Lines Describe(const std::vector<SStoredValue<Record>>& table, const Record& record) {
  Lines lines;
  for (const SStoredValue<Record>& value : table) {
    const std::string shown =
        value.m_text ? (record.*value.m_text).toStdString() : std::to_string(record.*value.m_number);
    lines.push_back(value.m_key + ("=" + shown));
  }
  return lines;
}

Lines Describe(const SMainChoices& c) { return Describe(MainChoiceValues(), c); }
Lines Describe(const SPageSettings& s) { return Describe(PageSettingsValues(), s); }

// The flags as the boxes show them on a first run: jpg and the subfolder box
// ticked on the main window, the size and date boxes of the settings ticked.
const Lines kFirstRunChoices = {"m_bEx_All=0", "m_bEx_gif=0", "m_bEx_html=0", "m_bEx_jpg=1",      "m_bEx_mid=0",
                                "m_bEx_mov=0", "m_bEx_mp3=0", "m_bEx_mpg=0",  "m_bFile_SubAll=1", "m_sEx_other="};
const Lines kFirstRunSettings = {"m_bCreateDay=1", "m_bRenewalDay=1",  "m_bSize=1",      "m_bThumbnail=0",
                                 "m_bPlayer=0",    "m_bViewer=0",      "m_bTaken=0",     "m_bDimensions=0",
                                 "m_bDuration=0",  "m_bAlbums=0",      "m_nFileName=0",  "m_nPath=0",
                                 "m_nPerPage=0",
                                 "m_sPath=",       "m_sTitle="};

// `lines` with each of `changes` in place of the line of the same key.
Lines With(Lines lines, const Lines& changes) {
  for (const std::string& change : changes) {
    const std::string key = change.substr(0, change.find('=') + 1);
    const auto line =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key, 0) == 0; });
    EXPECT_NE(line, lines.end()) << key;
    if (line != lines.end()) *line = change;
  }
  return lines;
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { Remove(); }
  void TearDown() override { Remove(); }

  static void Remove() {
    QFile::remove(ProfilePath());
    QDir(ProfilePath()).removeRecursively();
  }
  static void WriteProfile(const QByteArray& content) {
    QDir().mkpath(QFileInfo(ProfilePath()).path());
    QFile file(ProfilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  static Lines ReadBack() {
    const CProfileStore profile;
    Lines both = Describe(LoadMainChoices(profile));
    const Lines settings = Describe(LoadPageSettings(profile));
    both.insert(both.end(), settings.begin(), settings.end());
    return both;
  }
  static Lines FirstRun() {
    Lines both = kFirstRunChoices;
    both.insert(both.end(), kFirstRunSettings.begin(), kFirstRunSettings.end());
    return both;
  }
  // The "key=value" lines of the profile's section, as the file holds them.
  static Lines SectionLines() {
    QFile file(ProfilePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    Lines lines;
    bool inSection = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QByteArray line = raw.trimmed();
      if (line.startsWith('['))
        inSection = line == "[Quorvane]";
      else if (inSection && !line.isEmpty())
        lines.push_back(line.toStdString());
    }
    return lines;
  }
};

TEST_F(ProfileTest, MissingProfileReadsAsTheDefaults) { EXPECT_EQ(ReadBack(), FirstRun()); }

TEST_F(ProfileTest, OnlyZeroReadsAsTicked) {
  WriteProfile(
      "[Quorvane]\n"
      "m_bEx_All=1\nm_bEx_gif=0\nm_bEx_jpg=1\nm_bEx_mid=-1\nm_bFile_SubAll=-1\n"
      "m_bCreateDay=1\nm_bRenewalDay=-1\nm_bSize=0\nm_bThumbnail=0\nm_bPlayer=1\nm_nFileName=2\nm_nPath=1\n");
  const Lines expected = With(FirstRun(), {"m_bEx_gif=1", "m_bEx_jpg=0", "m_bFile_SubAll=0", "m_bCreateDay=0",
                                           "m_bRenewalDay=0", "m_bThumbnail=1", "m_nFileName=2", "m_nPath=1"});
  EXPECT_EQ(ReadBack(), expected);
}

TEST_F(ProfileTest, ChoicesMatchingNoButtonAreKept) {
  WriteProfile("[Quorvane]\nm_nFileName=-1\nm_nPath=7\n");
  const SPageSettings settings = LoadPageSettings(CProfileStore());
  EXPECT_EQ(settings.m_nFileName, -1);
  EXPECT_EQ(settings.m_nPath, 7);
}

TEST_F(ProfileTest, GarbageReadsAsTheDefaults) {
  struct SRow {
    const char* m_name;
    QByteArray m_content;
  };
  const std::vector<SRow> rows = {
      {"binary junk", QByteArray("\x00\xff\xfe[\x01\x02=\n\x80\x81\x82]]]==\r\n\x00", 20)},
      {"values that are not numbers",
       "[Quorvane]\nm_bEx_jpg=abc\nm_bEx_gif=\nm_bFile_SubAll=1x\nm_bSize=yes\nm_nPath=@Invalid()\nm_nFileName=2.5\n"},
      {"lines without values", "[Quorvane]\nm_bEx_jpg\nm_nPath\n=0\n"},
      {"keys in another section", "[Other]\nm_bEx_jpg=-1\nm_bSize=-1\n"},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    WriteProfile(row.m_content);
    EXPECT_EQ(ReadBack(), FirstRun());
    Remove();
  }
}

TEST_F(ProfileTest, UnreadableProfileReadsAsTheDefaults) {
  // Root reads every file, so the profile is a folder instead.
  ASSERT_TRUE(QDir().mkpath(ProfilePath()));
  EXPECT_EQ(ReadBack(), FirstRun());
}

// A pipe at the profile's place is never opened: the defaults are read, and
// storing leaves the pipe as it is. Should the program open it after all, a
// writer on the other end hands it a choice, so the fault shows as a wrong
// value instead of a start that waits for ever.
TEST_F(ProfileTest, APipeAsTheProfileIsLeftAlone) {
  QDir().mkpath(QFileInfo(ProfilePath()).path());
  const QByteArray pipe = QFile::encodeName(ProfilePath());
  ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
  std::thread writer([pipe] {
    const int fd = ::open(pipe.constData(), O_WRONLY);
    const char choice[] = "[Quorvane]\nm_bEx_gif=0\n";
    if (fd >= 0 && ::write(fd, choice, sizeof choice - 1) > 0) ::close(fd);
  });
  EXPECT_EQ(ReadBack(), FirstRun());
  {
    CProfileStore profile;
    profile.WriteFlag("m_bEx_gif", 1);
    profile.Sync();
  }
  // Lets the writer through when nothing else has.
  const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) ::close(reader);
  struct stat status {};
  ASSERT_EQ(::lstat(pipe.constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(ProfileTest, StoresFlagsInvertedAndTextsUnchanged) {
  SMainChoices choices;
  choices.m_bEx_All = 1;
  choices.m_bEx_html = 2;
  choices.m_bEx_jpg = 1;
  choices.m_bEx_mpg = -1;
  choices.m_bFile_SubAll = 1;
  choices.m_sEx_other = QStringLiteral("wrd, xcl,,写真,");
  SPageSettings settings;
  settings.m_sPath = QStringLiteral("/tmp/a b/ページ.htm");
  settings.m_nPath = -1;
  settings.m_sTitle = QStringLiteral("旅行 & <b>\"x\"");
  settings.m_nFileName = 2;
  settings.m_bSize = 1;
  settings.m_bCreateDay = 0;
  settings.m_bRenewalDay = 1;
  settings.m_bThumbnail = 1;
  settings.m_bDimensions = 1;
  {
    CProfileStore profile;
    StoreMainChoices(choices, profile);
    StorePageSettings(settings, profile);
  }

  Lines numbers;
  for (const std::string& line : SectionLines()) {
    if (line.rfind("m_s", 0) != 0) numbers.push_back(line);
  }
  EXPECT_EQ(numbers,
            Lines({"m_bAlbums=-1", "m_bCreateDay=-1", "m_bDimensions=0", "m_bDuration=-1", "m_bEx_All=0", "m_bEx_gif=-1",
                   "m_bEx_html=-1", "m_bEx_jpg=0", "m_bEx_mid=-1", "m_bEx_mov=-1", "m_bEx_mp3=-1", "m_bEx_mpg=-1",
                   "m_bFile_SubAll=0", "m_bPlayer=-1", "m_bRenewalDay=0", "m_bSize=0", "m_bTaken=-1",
                   "m_bThumbnail=0", "m_bViewer=-1", "m_nFileName=2", "m_nPath=-1", "m_nPerPage=0"}));

  const CProfileStore profile;
  const SMainChoices readChoices = LoadMainChoices(profile);
  EXPECT_EQ(readChoices.m_sEx_other, choices.m_sEx_other);
  EXPECT_EQ(readChoices.m_bEx_html, 0);
  EXPECT_EQ(readChoices.m_bEx_jpg, 1);
  const SPageSettings readSettings = LoadPageSettings(profile);
  EXPECT_EQ(Describe(readSettings), Describe(settings));
}

}  // namespace
