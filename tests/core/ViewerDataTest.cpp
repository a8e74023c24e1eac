/*
 * Builds the viewer's data script from hand-made entries, takes the JSON back out of it and
 * compares that with what went in. Most tests go through CViewerData in the same order: StartPage,
 * AddEntry for each entry, then Text; the test of the head lines uses a static method and needs no
 * data. An entry is an array of six values, with a seventh, an object of extras, when there is
 * something more to tell. Links in the data are relative to the data file's own folder.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "FixedZoneTime.h"
#include "MadeFacts.h"
#include "QtPrinters.h"
#include "page/EntryMedia.h"
#include "page/PageSettings.h"
#include "page/ViewerContract.h"
#include "page/ViewerData.h"
#include "platform/FileStatus.h"
#include "platform/LocalTime.h"

namespace {

// The data lies one folder below the page, so a file beside the page is linked with ../ and one
// beside the data by its bare name.
const QByteArray kDataPath = "/web/index_files/data.js";

// Zeros for the date mean no taken day, and -1 means no duration, while a duration of 0 is a real
// one. A size needs both sides: 640 by 0 is left out.
SMediaFacts Facts(int year, int month, int day, int width, int height, qint64 durationMs) {
  return MadeFacts(year, month, day, width, height, durationMs);
}

// The boxes are numbers rather than bools, as a box can hold 2 as well, which the first test uses
// as an off value. The size is on and both day boxes are off unless a test changes them.
SPageSettings Boxes(int bTaken, int bDimensions, int bDuration) {
  SPageSettings settings;
  settings.m_bSize = 1;
  settings.m_bCreateDay = 0;
  settings.m_bRenewalDay = 0;
  settings.m_bTaken = bTaken;
  settings.m_bDimensions = bDimensions;
  settings.m_bDuration = bDuration;
  return settings;
}

// With m_bStatus false the entry is added with a null status, as for a file whose status could not
// be read.
struct SHandEntry {
  QByteArray m_path;
  bool m_bStatus;
  SMediaFacts m_facts;
};

// The data of `entries`, each with media holding its facts when `bMedia`.
QByteArray DataOf(const SPageSettings& settings, const std::vector<SHandEntry>& entries, bool bMedia = true) {
  CViewerData data(kDataPath, settings, SystemLocalTime());
  data.StartPage("/web/index.htm");
  SFileStatus status;
  status.m_size = 1500;
  status.m_ctime = 946728000;
  status.m_mtime = 954590400;
  for (const SHandEntry& entry : entries) {
    // Lives for one turn of the loop, while the text is made after it, so AddEntry has to take
    // what it needs before it returns.
    SEntryMedia media;
    media.m_facts = entry.m_facts;
    // The second value is where the file's name starts in the path: 5 for /web/a.jpg.
    data.AddEntry({entry.m_path, entry.m_path.lastIndexOf('/') + 1, EFileKind::Image,
                   entry.m_bStatus ? &status : nullptr, bMedia ? &media : nullptr});
  }
  return data.Text();
}

// The JSON the script hands to JSON.parse.
QJsonObject Parsed(const QByteArray& script) {
  const QByteArray head = "window.PemtarViewerData=JSON.parse('";
  EXPECT_TRUE(script.startsWith(head));
  EXPECT_TRUE(script.endsWith("');\n"));
  // The 4 is the length of the closing quote, bracket, semicolon and line feed checked above.
  QByteArray text = script.mid(head.size(), script.size() - head.size() - 4);
  QByteArray json;
  // Undoes the script string's escapes by dropping a backslash and keeping the character after it,
  // so two backslashes become one. This holds only while the script escapes a character by itself:
  // a script escape such as \n would come back as a plain n.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    json.append(text[i]);
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json.constData();
  return document.object();
}

TEST(ViewerDataTest, WithEveryFactBoxOffTheDataIsAsWithoutFacts) {
  const std::vector<SHandEntry> entries = {{"/web/a.jpg", true, Facts(2021, 3, 7, 4032, 3024, 3725000)},
                                           {"/web/b.jpg", false, Facts(2020, 1, 2, 10, 20, 0)}};
  // A duration box of 2 must count as off, just like 0: the details stay at three and the texts at
  // five.
  const SPageSettings off = Boxes(0, 0, 2);
  const QByteArray data = DataOf(off, entries);
  EXPECT_EQ(data, DataOf(off, entries, false));
  const QJsonObject parsed = Parsed(data);
  EXPECT_EQ(parsed["details"].toArray().size(), 3);
  EXPECT_EQ(parsed["texts"].toArray().size(), 5);
  EXPECT_EQ(parsed["entries"].toArray()[0].toArray().size(), 6) << "no extra for an entry of its own name";
}

TEST(ViewerDataTest, EachEntryHoldsTheFactsAskedForThatItsContentTold) {
  const SMediaFacts every = Facts(2021, 3, 7, 4032, 3024, 3725000);
  struct SRow {
    const char* m_name;
    SPageSettings m_settings;
    SHandEntry m_entry;
    const char* m_extra;  // the entry's extra as JSON, empty for none
  };
  // The taken day is one number, year * 10000 + month * 100 + day, so 7 March 2021 is 20210307.
  // The duration is in milliseconds: 3725000 is 1 h 2 min 5 s. QJsonObject keeps its keys sorted,
  // so the expected text must list them in that order.
  const std::vector<SRow> rows = {
      {"every fact", Boxes(1, 1, 1), {"/web/a.jpg", true, every}, R"({"d":20210307,"p":[4032,3024],"r":3725000})"},
      {"the taken day only", Boxes(1, 0, 0), {"/web/a.jpg", true, every}, R"({"d":20210307})"},
      {"an unread status keeps its facts", Boxes(0, 1, 1), {"/web/a.jpg", false, every},
       R"({"p":[4032,3024],"r":3725000})"},
      {"a length of nothing is a length", Boxes(0, 0, 1), {"/web/a.jpg", true, Facts(0, 0, 0, 0, 0, 0)},
       R"({"r":0})"},
      {"nothing told", Boxes(1, 1, 1), {"/web/a.jpg", true, Facts(0, 0, 0, 640, 0, -1)}, ""},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_name);
    const QJsonObject parsed = Parsed(DataOf(row.m_settings, {row.m_entry}));
    const QJsonArray entry = parsed["entries"].toArray()[0].toArray();
    // The extra is the seventh value and is absent, not empty, when nothing was told.
    const std::string extra =
        entry.size() > 6 ? QJsonDocument(entry[6].toObject()).toJson(QJsonDocument::Compact).toStdString() : "";
    EXPECT_EQ(extra, row.m_extra);
    const QJsonArray details = parsed["details"].toArray();
    // One fact box on is enough for all three fact details and all four fact texts, whichever box
    // it is; the row with the taken day alone has them too.
    ASSERT_EQ(details.size(), 6);
    EXPECT_EQ(details[3].toInt(), row.m_settings.m_bTaken);
    EXPECT_EQ(details[4].toInt(), row.m_settings.m_bDimensions);
    EXPECT_EQ(details[5].toInt(), row.m_settings.m_bDuration);
    const QJsonArray texts = parsed["texts"].toArray();
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts[5].toString(), QStringLiteral("撮影日："));
    EXPECT_EQ(texts[6].toString(), QStringLiteral("寸法："));
    EXPECT_EQ(texts[7].toString(), QStringLiteral("×"));
    EXPECT_EQ(texts[8].toString(), QStringLiteral("長さ："));
  }
}

// A sorted or filtered view shows an entry's player as the page does, so
// the data holds what the player plays, linked from the data's folder.
TEST(ViewerDataTest, APlayerGoesIntoTheDataWithWhatItPlays) {
  CViewerData data(kDataPath, Boxes(0, 0, 0), SystemLocalTime());
  data.StartPage("/web/index.htm");
  SEntryMedia sound;
  sound.m_form = EMediaForm::Player;
  // The copy lies beside the data, so its link is the bare k.ogg, although the song itself is in
  // /music.
  sound.m_path = "/web/index_files/k.ogg";
  SEntryMedia video;
  video.m_form = EMediaForm::Player;
  video.m_poster = "/web/index_files/k_320x180.poster.jpg";
  video.m_nWidth = 320;
  video.m_nHeight = 180;
  data.AddEntry({"/music/song.wma", 7, EFileKind::Sound, nullptr, &sound});
  // A video that plays as it is: the player's source is the entry itself.
  data.AddEntry({"/web/clip.webm", 5, EFileKind::Other, nullptr, &video});
  const QJsonArray entries = Parsed(data.Text())["entries"].toArray();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(QJsonDocument(entries[0].toArray()[6].toObject()).toJson(QJsonDocument::Compact).toStdString(),
            R"({"a":"k.ogg"})");
  // A video's extra holds its source, poster, width and height in that order. The source goes up
  // one folder from the data, while the poster is beside it.
  EXPECT_EQ(QJsonDocument(entries[1].toArray()[6].toObject()).toJson(QJsonDocument::Compact).toStdString(),
            R"({"m":["../clip.webm","k_320x180.poster.jpg",320,180]})");
}

// A song's tags are whatever its maker wrote: each comes back as the same
// text, and nothing in one reaches into the script, the JSON or the entry.
TEST(ViewerDataTest, ASongsTagsStayTextHoweverHostile) {
  CViewerData data(kDataPath, Boxes(0, 0, 1), SystemLocalTime());
  data.StartPage("/web/index.htm");
  SEntryMedia song;
  // Each of these texts holds characters that could end something around it: a script element, a
  // quoted string, or the JSON's own arrays and objects.
  song.m_tags.m_title = "</script><img src=x onerror=alert(1)>";
  song.m_tags.m_artist = "it's \"me\"\\', \\u0027 ');x=('";
  // The literal is split because the e of "end" is a hex digit and would otherwise be read as part
  // of \xA8. The bytes are U+2028 and U+2029, the line and paragraph separators.
  song.m_tags.m_album = "line\xE2\x80\xA8" "end\xE2\x80\xA9}]},{";
  SEntryMedia untidy;
  // Not from the facts worker, which cleans its tags: the data cleans them too.
  untidy.m_tags.m_title = "bad\xFF\x01" "byte";
  // Nothing is left of this artist once its control characters are gone, so the extra must hold no
  // artist at all, rather than an empty one. In the title, the invalid byte and the control
  // character next to it become a single space.
  untidy.m_tags.m_artist = "\x02\x03";
  data.AddEntry({"/web/a.mp3", 5, EFileKind::Sound, nullptr, &song});
  data.AddEntry({"/web/b.mp3", 5, EFileKind::Sound, nullptr, &untidy});
  data.AddEntry({"/web/c.mp3", 5, EFileKind::Sound, nullptr, nullptr});
  using ViewerContract::EExtra;
  using ViewerContract::KeyOf;
  const QJsonArray entries = Parsed(data.Text())["entries"].toArray();
  ASSERT_EQ(entries.size(), 3);
  const QJsonObject tags = entries[0].toArray()[6].toObject();
  // keys() returns the keys sorted, so this order follows the contract's key strings, not the
  // order in which the tags were set.
  EXPECT_EQ(tags.keys(), QStringList({KeyOf(EExtra::Album), KeyOf(EExtra::Artist), KeyOf(EExtra::Title)}));
  EXPECT_EQ(tags[KeyOf(EExtra::Title)].toString().toUtf8(), song.m_tags.m_title);
  EXPECT_EQ(tags[KeyOf(EExtra::Artist)].toString().toUtf8(), song.m_tags.m_artist);
  // A line's end in a tag is a space, as the facts worker makes it.
  EXPECT_EQ(tags[KeyOf(EExtra::Album)].toString().toUtf8(), "line end }]},{");
  EXPECT_EQ(QJsonDocument(entries[1].toArray()[6].toObject()).toJson(QJsonDocument::Compact).toStdString(),
            R"({"ti":"bad byte"})");
  // With no media at all the entry keeps its six values, and its neighbours' tags do not spill
  // into it.
  EXPECT_EQ(entries[2].toArray().size(), 6);
  EXPECT_EQ(entries[2].toArray()[1].toString(), QStringLiteral("c.mp3"));
}

// The orders by facts are named on the script, which offers them before
// its data is loaded.
TEST(ViewerDataTest, TheScriptNamesTheOrdersTheFactsGive) {
  struct SRow {
    SPageSettings m_settings;
    const char* m_attribute;
  };
  // Dimensions give no order to sort by, so that box alone adds no attribute. With both others on,
  // taken comes before duration.
  const std::vector<SRow> rows = {{Boxes(0, 0, 0), nullptr},
                                  {Boxes(0, 1, 0), nullptr},
                                  {Boxes(1, 1, 0), " data-pemtar-sorts=\"taken\""},
                                  {Boxes(0, 0, 1), " data-pemtar-sorts=\"duration\""},
                                  {Boxes(1, 0, 1), " data-pemtar-sorts=\"taken duration\""}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.m_attribute ? row.m_attribute : "none");
    const QByteArray lines = CViewerData::HeadLines(ECodePage::Utf8, "/web/index.htm", false, "/web/f/s.css",
                                                    "/web/f/data.js", "/web/f/v.js", row.m_settings);
    EXPECT_EQ(lines.contains("data-pemtar-sorts"), row.m_attribute != nullptr);
    if (row.m_attribute) {
      // Including the text that follows checks the whole value and its place in the tag: a further
      // order after the expected ones would fail here.
      EXPECT_TRUE(lines.contains(QByteArray(row.m_attribute) + " defer>")) << lines.constData();
    }
  }
}

// The script reads the data by the contract's names; these read it the same
// way. A name that ended the script's string or the JSON text would lose the
// whole set, so the names here hold every character that could.
TEST(ViewerDataTest, NamesAndDaysComeBackAsTheyWentIn) {
  using ViewerContract::EDay;
  using ViewerContract::EEntry;
  using ViewerContract::Index;
  // A fixed offset keeps the expected days the same wherever the test runs.
  const CFixedZoneTime tokyo(9 * 3600);
  SPageSettings settings = Boxes(0, 0, 0);
  settings.m_bCreateDay = 1;
  settings.m_bRenewalDay = 1;
  CViewerData data(kDataPath, settings, tokyo);
  data.StartPage("/web/index.htm");
  struct SRow {
    QByteArray m_path;
    qint64 m_ctime, m_mtime;
    const char* m_created;
    const char* m_updated;
  };
  // 2020-01-01 00:00 in Tokyo is 1577804400.
  const qint64 midnight = 1577804400;
  // The times sit at the edges of days: midnight - 1 still belongs to 2019/12/31, and midnight +
  // 86399 is the last second of 2020/01/01. Together they touch four days, from 2019/12/31 to
  // 2020/01/03, which is the count expected below.
  const std::vector<SRow> rows = {
      {"/web/say \"hi\".jpg", midnight, midnight + 3600, "2020/01/01", "2020/01/01"},
      {"/web/back\\slash\\.jpg", midnight + 60, midnight + 86400, "2020/01/01", "2020/01/02"},
      {"/web/it's.txt", midnight - 1, midnight + 86399, "2019/12/31", "2020/01/01"},
      {"/web/q\"\\/line\xE2\x80\xA8" "end\ttab.mp3", midnight + 2 * 86400, midnight + 2 * 86400, "2020/01/03",
       "2020/01/03"},
      {"/web/sub\"dir\\/file02.jpg", midnight + 86400 + 5, midnight + 86400 + 6, "2020/01/02", "2020/01/02"},
  };
  for (const SRow& row : rows) {
    SFileStatus status;
    status.m_size = 10;
    status.m_ctime = row.m_ctime;
    status.m_mtime = row.m_mtime;
    data.AddEntry({row.m_path, row.m_path.lastIndexOf('/') + 1, EFileKind::Image, &status, nullptr});
  }
  const QJsonObject parsed = Parsed(data.Text());
  const QJsonArray entries = parsed["entries"].toArray();
  const QJsonArray days = parsed["days"].toArray();
  const QJsonArray folders = parsed["folders"].toArray();
  // As the script finds a time's day: the last that starts at or before it.
  const auto dayOf = [&](qint64 seconds) {
    // A later match replaces an earlier one, so the result is right only if the days are listed by
    // ascending start. A time before the first start gives an empty text.
    QString text;
    for (const QJsonValue day : days)
      if (day.toArray()[Index(EDay::Start)].toInteger() <= seconds) text = day.toArray()[Index(EDay::Text)].toString();
    return text.toStdString();
  };
  ASSERT_EQ(entries.size(), static_cast<qsizetype>(rows.size()));
  EXPECT_EQ(days.size(), 4) << "one day for all the entries of a day";
  for (size_t i = 0; i < rows.size(); ++i) {
    const QJsonArray entry = entries[static_cast<qsizetype>(i)].toArray();
    SCOPED_TRACE(rows[i].m_path.constData());
    // The folder expected below is the path without /web/ and without the name, keeping its last
    // slash. For /web/it's.txt nothing is left and the link is ../ alone; a file in a subfolder
    // adds that folder's name and slash.
    const QByteArray& path = rows[i].m_path;
    EXPECT_EQ(entry[Index(EEntry::Name)].toString().toUtf8(), path.mid(path.lastIndexOf('/') + 1));
    // Links go from the data file's folder, and are %-encoded.
    EXPECT_EQ(QByteArray::fromPercentEncoding(folders[entry[Index(EEntry::Folder)].toInt()].toString().toUtf8()),
              "../" + path.mid(5, path.lastIndexOf('/') - 4));
    const qint64 created = entry[Index(EEntry::Created)].toInteger();
    EXPECT_EQ(created, rows[i].m_ctime);
    EXPECT_EQ(dayOf(created), rows[i].m_created);
    // The update time is stored as seconds after the creation time, so the two are added first.
    // For it's.txt the difference is 86400, which leads from 2019/12/31 to 2020/01/01.
    EXPECT_EQ(dayOf(created + entry[Index(EEntry::UpdatedAfter)].toInteger()), rows[i].m_updated);
  }
}

}  // namespace
