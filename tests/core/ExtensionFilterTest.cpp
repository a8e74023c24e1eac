/*
 * Turns sets of main-window choices into a list of accepted file extensions and checks which
 * extensions the filter then lets through. RefreshFilter first joins the texts of the ticked boxes
 * and the typed field into one comma-separated string, SplitExtensionTable cuts that string into
 * table entries, and AcceptsExtension searches the table. The tests that search keep this order
 * and stop at a failed split, since the answers depend on the table it fills. A recording message
 * box stands in for the user's screen and shows whether the split complained.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QtPrinters.h"
#include "RecordingMessageBox.h"
#include "platform/SystemTexts.h"
#include "selection/ExtensionFilter.h"

namespace {

// Of the two flags only the jpg box adds text, so the filter string is expected to be "jpg,jpeg,";
// the subfolder flag leaves no trace in it.
SMainChoices FirstRunChoices() {
  SMainChoices choices;
  choices.m_bEx_jpg = 1;
  choices.m_bFile_SubAll = 1;
  return choices;
}

SMainChoices AllSevenBoxes() {
  SMainChoices choices;
  choices.m_bEx_gif = choices.m_bEx_html = choices.m_bEx_jpg = choices.m_bEx_mid = 1;
  choices.m_bEx_mov = choices.m_bEx_mp3 = choices.m_bEx_mpg = 1;
  return choices;
}

// Takes the choices by value, so the caller's set keeps its own field. The text is read as UTF-8,
// which the Japanese row of the field test needs.
SMainChoices WithOther(SMainChoices choices, const char* other) {
  choices.m_sEx_other = QString::fromUtf8(other);
  return choices;
}

// The table up to, not including, its first empty entry: all the search sees.
std::vector<QByteArray> SearchedEntries(const CExtensionFilter& filter) {
  std::vector<QByteArray> entries;
  // The bound is tested before the entry is read, so index kTableSize is not asked for even when
  // the table is full.
  for (int i = 0; i < CExtensionFilter::kTableSize && !filter.TableEntry(i).isEmpty(); ++i) {
    entries.push_back(filter.TableEntry(i));
  }
  return entries;
}

// "x0,x1,...": `commas` commas, one more entry than that.
QString NumberedExtensions(int commas) {
  QString text;
  // The loop runs up to and including `commas`, so 2 gives "x0,x1,x2": two commas and three
  // entries.
  for (int i = 0; i <= commas; ++i) {
    if (i > 0) text += QLatin1Char(',');
    text += QStringLiteral("x%1").arg(i);
  }
  return text;
}

TEST(ExtensionFilterTest, FirstRunAcceptsJpgAndJpegInAnyCase) {
  CExtensionFilter filter;
  filter.RefreshFilter(FirstRunChoices());
  // Each box's text ends in a comma, so typed text can follow it directly. After the split that
  // last comma leaves an empty entry, which is where the search ends.
  EXPECT_EQ(filter.AcceptedExtensions(), QByteArray("jpg,jpeg,"));
  EXPECT_TRUE(filter.TypeControlsEnabled());
  CRecordingMessageBox box;
  ASSERT_EQ(filter.SplitExtensionTable(box), 1);
  EXPECT_TRUE(box.Messages().empty());
  EXPECT_EQ(SearchedEntries(filter), (std::vector<QByteArray>{"jpg", "jpeg"}));
  EXPECT_EQ(filter.AcceptsExtension("JPG"), 1);
  EXPECT_EQ(filter.AcceptsExtension("Jpeg"), 1);
  // "jpe" is the beginning of "jpeg", so this holds only if whole entries are compared.
  EXPECT_EQ(filter.AcceptsExtension("jpe"), 0);
  EXPECT_EQ(filter.AcceptsExtension(""), 0);
}

// The seven boxes give twelve extensions, because five of them stand for two spellings each. The
// order is fixed by the filter and not by the order in which the flags are set.
TEST(ExtensionFilterTest, AllSevenBoxesAppendInTableOrder) {
  CExtensionFilter filter;
  filter.RefreshFilter(AllSevenBoxes());
  EXPECT_EQ(filter.AcceptedExtensions(), QByteArray("gif,htm,html,jpg,jpeg,mid,midi,mov,move,mp3,mpg,mpeg,"));
  CRecordingMessageBox box;
  ASSERT_EQ(filter.SplitExtensionTable(box), 1);
  const std::vector<QByteArray> twelve = {"gif",  "htm", "html", "jpg", "jpeg", "mid",
                                          "midi", "mov", "move", "mp3", "mpg",  "mpeg"};
  EXPECT_EQ(SearchedEntries(filter), twelve);
  for (const QByteArray& extension : twelve) EXPECT_EQ(filter.AcceptsExtension(extension), 1) << extension.constData();
  EXPECT_EQ(filter.AcceptsExtension("bmp"), 0);
}

// The typed text is cut at commas and otherwise taken as it stands: spaces, dots and capitals stay
// in the entry. A typed "BMP" matches neither "bmp" nor "BMP", while "BMP" asked against a typed
// "bmp" is accepted, so case is forgiven on the asked side only.
TEST(ExtensionFilterTest, OtherField) {
  struct SRow {
    const char* m_name;
    SMainChoices m_choices;
    std::vector<QByteArray> m_accepted;
    std::vector<QByteArray> m_refused;
  };
  const SMainChoices none;
  const std::vector<SRow> rows = {
      {"nothing ticked, nothing typed", none, {}, {"jpg", "txt", ""}},
      {"typed after the jpg box",
       WithOther(FirstRunChoices(), "wrd,xcl,bmp"),
       {"jpg", "wrd", "xcl", "bmp", "BMP"},
       {"doc"}},
      {"capital letters in the field", WithOther(none, "BMP"), {}, {"bmp", "BMP"}},
      {"space after a comma", WithOther(none, "wrd, bmp"), {"wrd", " bmp"}, {"bmp"}},
      {"leading dot", WithOther(none, ".bmp"), {}, {"bmp"}},
      {"two commas end the search", WithOther(FirstRunChoices(), "wrd,,bmp"), {"jpg", "wrd"}, {"bmp"}},
      {"field starting with a comma", WithOther(none, ",bmp"), {}, {"bmp", ""}},
      {"comma at the end", WithOther(none, "bmp,"), {"bmp"}, {""}},
      {"multibyte extension", WithOther(none, "テキスト"), {"テキスト"}, {"テキ"}},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    // A new filter for each row keeps entries of an earlier row from answering for this one.
    CExtensionFilter filter;
    filter.RefreshFilter(row.m_choices);
    CRecordingMessageBox box;
    ASSERT_EQ(filter.SplitExtensionTable(box), 1);
    for (const QByteArray& extension : row.m_accepted)
      EXPECT_EQ(filter.AcceptsExtension(extension), 1) << extension.constData();
    for (const QByteArray& extension : row.m_refused)
      EXPECT_EQ(filter.AcceptsExtension(extension), 0) << extension.constData();
  }
}

TEST(ExtensionFilterTest, NineHundredNinetyNineCommasSplitIntoAThousandEntries) {
  SMainChoices choices;
  // The largest number of commas that still splits: 999 commas make entries x0 to x999.
  choices.m_sEx_other = NumberedExtensions(CExtensionFilter::kMaxCommas);
  CExtensionFilter filter;
  filter.RefreshFilter(choices);
  CRecordingMessageBox box;
  ASSERT_EQ(filter.SplitExtensionTable(box), 1);
  EXPECT_TRUE(box.Messages().empty());
  EXPECT_EQ(SearchedEntries(filter).size(), 1000u);
  EXPECT_EQ(filter.AcceptsExtension("x0"), 1);
  EXPECT_EQ(filter.AcceptsExtension("x999"), 1);
  EXPECT_EQ(filter.AcceptsExtension("x1000"), 0);
}

TEST(ExtensionFilterTest, AThousandCommasFailWithBothMessages) {
  const std::vector<std::string> bothMessages = {
      std::string(SystemTexts::kCaptionError2) + ": " + SystemTexts::kTooManyExtensions,
      std::string(SystemTexts::kCaptionRemedy) + ": " + SystemTexts::kTooManyExtensionsRemedy,
  };
  // One comma too many fails the split in both rounds, so ticking the all box does not excuse an
  // overlong field.
  for (const int bEx_All : {0, 1}) {
    SCOPED_TRACE(bEx_All ? "all box ticked" : "all box not ticked");
    SMainChoices choices;
    choices.m_bEx_All = bEx_All;
    choices.m_sEx_other = NumberedExtensions(CExtensionFilter::kMaxCommas + 1);
    CExtensionFilter filter;
    filter.RefreshFilter(choices);
    CRecordingMessageBox box;
    EXPECT_EQ(filter.SplitExtensionTable(box), 0);
    EXPECT_EQ(box.Shown(), bothMessages);
    for (const SShownMessage& message : box.Messages()) EXPECT_EQ(message.m_buttons, EMessageButtons::Ok);
  }
}

TEST(ExtensionFilterTest, AllBoxAcceptsEverythingAndGreysTheTypeControls) {
  SMainChoices choices = WithOther(FirstRunChoices(), "wrd");
  choices.m_bEx_All = 1;
  CExtensionFilter filter;
  filter.RefreshFilter(choices);
  EXPECT_FALSE(filter.TypeControlsEnabled());
  // Greyed boxes still contribute their texts.
  EXPECT_EQ(filter.AcceptedExtensions(), QByteArray("jpg,jpeg,wrd"));
  CRecordingMessageBox box;
  ASSERT_EQ(filter.SplitExtensionTable(box), 1);
  for (const QByteArray extension : {"", "txt", "TXT", "files/readme"})
    EXPECT_EQ(filter.AcceptsExtension(extension), 1);

  // The same filter is used again: the refresh has to drop the accept-everything state and the
  // split has to fill the table anew, or "txt" would still pass.
  choices.m_bEx_All = 0;
  filter.RefreshFilter(choices);
  EXPECT_TRUE(filter.TypeControlsEnabled());
  ASSERT_EQ(filter.SplitExtensionTable(box), 1);
  EXPECT_EQ(filter.AcceptsExtension("txt"), 0);
  EXPECT_EQ(filter.AcceptsExtension("wrd"), 1);
}

TEST(ExtensionFilterTest, OnlyAFlagOfOneCountsAsTicked) {
  // The values 2 and -1 are true in a C++ condition, so a plain truth test of the flags would tick
  // these boxes and fail here.
  SMainChoices choices;
  choices.m_bEx_jpg = 2;
  choices.m_bEx_gif = -1;
  choices.m_bEx_All = 2;
  CExtensionFilter filter;
  filter.RefreshFilter(choices);
  EXPECT_EQ(filter.AcceptedExtensions(), QByteArray());
  EXPECT_TRUE(filter.TypeControlsEnabled());
}

}  // namespace
