#include "page/ViewerData.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "page/EntryMedia.h"
#include "page/LinkText.h"
#include "page/PageSettings.h"
#include "page/RelativeLinker.h"
#include "page/ViewerContract.h"
#include "platform/FileStatus.h"
#include "platform/LocalTime.h"
#include "platform/SystemTexts.h"

namespace {

// The step in which DayIndex remembers dates. Time zones in use today differ from UTC by multiples
// of a quarter hour, so a local midnight falls between two steps and not inside one.
constexpr qint64 kQuarterHour = 15 * 60;

void AppendNumber(qint64 number, QByteArray* out) {
  // The longest value, the lowest qint64, takes 20 characters with its sign. to_chars writes no
  // terminating zero, so the length comes from the end pointer.
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  out->append(digits, end.ptr - digits);
}

// A script's string of UTF-8 text, quotes included.
void AppendString(QByteArrayView text, QByteArray* out) {
  static const char kHex[] = "0123456789abcdef";
  out->append('"');
  // Start of the run of bytes not yet copied. Runs go out in one piece when a byte needs an
  // escape, and the last one after the loop.
  qsizetype plain = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // U+2028 and U+2029 end a line in older scripts, even inside a string.
    const bool bLineEnd = byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                          (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8;
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole; only the two line ends
    // are replaced.
    if (byte >= 0x20 && byte != '"' && byte != '\\' && !bLineEnd) continue;
    out->append(text.data() + plain, i - plain);
    if (bLineEnd) {
      out->append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      // Skips the other two bytes of the sequence, so that the next run starts behind it.
      i += 2;
    } else if (byte == '"' || byte == '\\') {
      out->append('\\');
      out->append(static_cast<char>(byte));
    } else {
      // A control character becomes a four-digit escape: for a line feed, 0x0A, the high half
      // gives 0 and the low half gives a, so the digits are 000a.
      const char escape[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
      out->append(escape, 6);
    }
    plain = i + 1;
  }
  out->append(text.data() + plain, text.size() - plain);
  out->append('"');
}

void AppendList(const QByteArray& items, QByteArray* out) {
  out->append('[');
  // Each item was written with a comma in front.
  if (!items.isEmpty()) out->append(items.constData() + 1, items.size() - 1);
  out->append(']');
}

using ViewerContract::EExtra;
using ViewerContract::Index;

// `"key":` of an extra field.
void AppendKey(EExtra extra, QByteArray* out) {
  out->append('"');
  out->append(ViewerContract::KeyOf(extra));
  out->append("\":");
}

}  // namespace

CViewerData::CViewerData(const QByteArray& dataPath, const SPageSettings& settings, const ILocalTime& localTime,
                         int perPage)
    : m_dataPath(dataPath),
      m_localTime(localTime),
      m_bAbsolute(settings.m_nPath == 1),
      m_bFullPath(settings.m_nFileName == 1),
      m_nFileName(settings.m_nFileName == 0 || settings.m_nFileName == 1 ? settings.m_nFileName : 2),
      m_bSize(settings.m_bSize == 1),
      m_bCreateDay(settings.m_bCreateDay == 1),
      m_bRenewalDay(settings.m_bRenewalDay == 1),
      m_nPerPage(perPage),
      m_bTaken(settings.m_bTaken == 1),
      m_bDimensions(settings.m_bDimensions == 1),
      m_bDuration(settings.m_bDuration == 1),
      m_bAlbums(settings.m_bAlbums == 1),
      m_encoder(std::make_unique<CPageEncoder>(ECodePage::Utf8)) {}

CViewerData::~CViewerData() = default;

// Writes the page's link and the index of its first entry. A page started after 100 entries gets
// 100, and its entries run up to the start of the next page.
void CViewerData::StartPage(const QByteArray& pagePath) {
  m_pages.append(",[");
  m_scratch.resize(0);
  AppendLink(pagePath, &m_scratch);
  AppendString(m_scratch, &m_pages);
  m_pages.append(',');
  AppendNumber(static_cast<qint64>(m_nEntries), &m_pages);
  m_pages.append(']');
  ++m_nPages;
}

// Relative links start from the folder of the data file, not from that of a page. With the data at
// out/d.js, the path out/pics/a.jpg becomes pics/a.jpg.
void CViewerData::AppendLink(const QByteArray& path, QByteArray* out) {
  const QByteArray link = m_bAbsolute ? path : CRelativeLinker().RelativeLink(m_dataPath, path);
  AppendLinkForScript(link.constData(), link.size(), *m_encoder, out);
}

// Overwrites m_scratch, so a caller must have finished with its content and must not pass it as
// the output.
void CViewerData::AppendLinkString(const QByteArray& path, QByteArray* out) {
  m_scratch.resize(0);
  AppendLink(path, &m_scratch);
  AppendString(m_scratch, out);
}

// The size that ends a picture's or a player's array.
void CViewerData::AppendSizeEnd(const SEntryMedia& media, QByteArray* out) {
  out->append(',');
  AppendNumber(media.m_nWidth, out);
  out->append(',');
  AppendNumber(media.m_nHeight, out);
  out->append(']');
}

int CViewerData::FolderIndex(const QByteArray& path, qsizetype nameStart) {
  const QByteArrayView folder(path.constData(), nameStart);
  if (m_nLastFolder >= 0 && folder == m_lastFolder) return m_nLastFolder;
  m_lastFolder = folder.toByteArray();
  const auto found = m_folderIndexes.constFind(m_lastFolder);
  if (found != m_folderIndexes.constEnd()) {
    m_nLastFolder = found.value();
  } else {
    m_nLastFolder = m_nFolders++;
    m_folderIndexes.insert(m_lastFolder, m_nLastFolder);
    m_scratch.resize(0);
    AppendLink(m_lastFolder, &m_scratch);
    m_folders.append(',');
    AppendString(m_scratch, &m_folders);
    // Shown as a result's folder, too, where the set has a page per folder.
    if (m_bFullPath || m_bAlbums) {
      m_scratch.resize(0);
      m_encoder->Append(m_lastFolder, EPageText::Shown, &m_scratch);
      m_folderPaths.append(',');
      AppendString(m_scratch, &m_folderPaths);
    }
  }
  m_lastFolderLink = m_bAbsolute ? m_lastFolder : CRelativeLinker().RelativeLink(m_dataPath, m_lastFolder);
  return m_nLastFolder;
}

int CViewerData::DayIndex(qint64 seconds) {
  // Rounds down on both sides of zero, where plain division would cut towards it. -1 gives -(900 /
  // 900) = -1, -900 gives -(1799 / 900) = -1, and -901 gives -(1800 / 900) = -2.
  const qint64 quarter = seconds >= 0 ? seconds / kQuarterHour : -((-seconds + kQuarterHour - 1) / kQuarterHour);
  const auto found = m_dayOfQuarter.constFind(quarter);
  if (found != m_dayOfQuarter.constEnd()) return found.value();
  const QByteArray text = m_localTime.FormatDate(seconds);
  const qint64 start = quarter * kQuarterHour;
  int index = -1;
  for (size_t i = 0; i < m_days.size(); ++i) {
    if (m_days[i].m_text != text) continue;
    index = static_cast<int>(i);
    // Times come in no set order, so an earlier quarter of a known date moves its start back.
    // Times at 10:00 and then 08:00 of one day leave the start at 08:00, the earliest quarter met
    // and not midnight.
    if (start < m_days[i].m_start) m_days[i].m_start = start;
    break;
  }
  if (index < 0) {
    index = static_cast<int>(m_days.size());
    m_days.push_back({start, text});
  }
  m_dayOfQuarter.insert(quarter, index);
  return index;
}

void CViewerData::AddEntry(const SEntryFacts& facts) {
  const int folder = FolderIndex(facts.m_path, facts.m_nameStart);
  const char* name = facts.m_path.constData() + facts.m_nameStart;
  const qsizetype nameLength = facts.m_path.size() - facts.m_nameStart;

  // The fields in the contract's order.
  using ViewerContract::EEntry;
  static_assert(Index(EEntry::Folder) == 0 && Index(EEntry::Name) == 1 && Index(EEntry::Kind) == 2 &&
                Index(EEntry::Size) == 3 && Index(EEntry::Created) == 4 && Index(EEntry::UpdatedAfter) == 5 &&
                Index(EEntry::Extra) == 6);
  m_entries.append(",[");
  AppendNumber(folder, &m_entries);
  m_entries.append(',');
  m_scratch.resize(0);
  m_encoder->Append(name, nameLength, EPageText::Shown, &m_scratch);
  const QByteArray shown = m_scratch;
  AppendString(shown, &m_entries);
  m_entries.append(',');
  AppendNumber(ViewerContract::KindNumber(facts.m_kind), &m_entries);
  m_entries.append(',');
  if (facts.m_status) {
    AppendNumber(facts.m_status->m_size, &m_entries);
    m_entries.append(',');
    AppendNumber(facts.m_status->m_ctime, &m_entries);
    m_entries.append(',');
    AppendNumber(facts.m_status->m_mtime - facts.m_status->m_ctime, &m_entries);
    DayIndex(facts.m_status->m_ctime);
    DayIndex(facts.m_status->m_mtime);
  } else {
    m_entries.append("-1,0,0");
  }

  // The link is the folder's and the name, unless making it fit changed
  // the name or reached into the folder's part.
  QByteArray link = m_lastFolderLink;
  link.append(name, nameLength);
  m_scratch.resize(0);
  AppendLinkForScript(link.constData(), link.size(), *m_encoder, &m_scratch);
  const QByteArray fitLink = m_scratch;
  m_scratch.resize(0);
  AppendLinkForScript(m_lastFolderLink.constData(), m_lastFolderLink.size(), *m_encoder, &m_scratch);
  QByteArray extra;
  if (!fitLink.startsWith(m_scratch)) {
    AppendKey(EExtra::Link, &extra);
    AppendString(fitLink, &extra);
  } else if (QByteArrayView(fitLink).sliced(m_scratch.size()) != QByteArrayView(shown)) {
    AppendKey(EExtra::LinkEnd, &extra);
    AppendString(QByteArrayView(fitLink).sliced(m_scratch.size()), &extra);
  }
  const SEntryMedia* media = facts.m_media;
  // A picture of another kind's name is shown by its thumbnail, or as it
  // is where it fits the box.
  if (media && media->m_form == EMediaForm::SizedPicture &&
      (!media->m_path.isEmpty() || facts.m_kind != EFileKind::Image)) {
    if (!extra.isEmpty()) extra.append(',');
    AppendKey(EExtra::Thumbnail, &extra);
    extra.append('[');
    AppendLinkString(media->m_path.isEmpty() ? facts.m_path : media->m_path, &extra);
    AppendSizeEnd(*media, &extra);
  }
  if (media && media->m_form == EMediaForm::SizedPicture && !media->m_view.isEmpty()) {
    extra.append(',');
    AppendKey(EExtra::View, &extra);
    AppendLinkString(media->m_view, &extra);
  }
  // A player as the page has it: a sound's source, or a video's source,
  // poster and size.
  if (media && media->m_form == EMediaForm::Player) {
    if (!extra.isEmpty()) extra.append(',');
    const bool bVideo = !media->m_poster.isEmpty();
    AppendKey(bVideo ? EExtra::Video : EExtra::Sound, &extra);
    if (bVideo) extra.append('[');
    AppendLinkString(media->m_path.isEmpty() ? facts.m_path : media->m_path, &extra);
    if (bVideo) {
      extra.append(',');
      AppendLinkString(media->m_poster, &extra);
      AppendSizeEnd(*media, &extra);
    }
  }
  // The facts the settings ask for, where the content told them: the day
  // taken as one sortable number, YYYYMMDD; the size in pixels; the length
  // in milliseconds.
  const SMediaFacts* content = media ? &media->m_facts : nullptr;
  const auto startFact = [&extra](EExtra key) {
    if (!extra.isEmpty()) extra.append(',');
    AppendKey(key, &extra);
  };
  if (content && m_bTaken && content->HasTaken()) {
    startFact(EExtra::Taken);
    AppendNumber(static_cast<qint64>(content->m_nTakenYear) * 10000 + content->m_nTakenMonth * 100 +
                     content->m_nTakenDay,
                 &extra);
  }
  if (content && m_bDimensions && content->HasDimensions()) {
    startFact(EExtra::Pixels);
    extra.append('[');
    AppendNumber(content->m_nWidth, &extra);
    extra.append(',');
    AppendNumber(content->m_nHeight, &extra);
    extra.append(']');
  }
  if (content && m_bDuration && content->HasDuration()) {
    startFact(EExtra::Duration);
    AppendNumber(content->m_nDurationMs, &extra);
  }
  // A sound's or a video's tags, as plain strings of the data: what a file
  // says of itself is text to be searched, never markup. Tags that are not
  // clean UTF-8 are cleaned here too, whoever made them.
  if (media) {
    const std::pair<EExtra, const QByteArray*> tags[] = {{EExtra::Title, &media->m_tags.m_title},
                                                         {EExtra::Artist, &media->m_tags.m_artist},
                                                         {EExtra::Album, &media->m_tags.m_album}};
    for (const auto& [key, tag] : tags) {
      const QByteArray text = SMediaTags::IsSane(*tag) ? *tag : SMediaTags::Cleaned(*tag);
      if (text.isEmpty()) continue;
      startFact(key);
      AppendString(text, &extra);
    }
  }
  if (!extra.isEmpty()) {
    m_entries.append(",{");
    m_entries.append(extra);
    m_entries.append('}');
  }
  m_entries.append(']');
  ++m_nEntries;
}

QByteArray CViewerData::Text() const {
  QByteArray text;
  text.reserve(m_entries.size() + m_folders.size() + m_folderPaths.size() + 4096);
  text.append("{\"names\":");
  AppendNumber(m_nFileName, &text);
  // The details and the texts by their places in the contract.
  using ViewerContract::EDetail;
  using ViewerContract::EText;
  int details[Index(EDetail::Count)];
  details[Index(EDetail::Size)] = m_bSize;
  details[Index(EDetail::Created)] = m_bCreateDay;
  details[Index(EDetail::Updated)] = m_bRenewalDay;
  details[Index(EDetail::Taken)] = m_bTaken;
  details[Index(EDetail::Dimensions)] = m_bDimensions;
  details[Index(EDetail::Duration)] = m_bDuration;
  // Without facts the data is as it was before there were any.
  const bool bAnyFact = m_bTaken || m_bDimensions || m_bDuration;
  text.append(",\"details\":[");
  for (int i = 0; i < (bAnyFact ? Index(EDetail::Count) : ViewerContract::kFirstContentDetail); ++i) {
    if (i > 0) text.append(',');
    AppendNumber(details[i], &text);
  }
  text.append("],\"perPage\":");
  AppendNumber(m_nPerPage, &text);
  // With a page per folder each entry's page is its folder's: a result
  // links its folder there. Without, the data is as it was.
  if (m_bAlbums) text.append(",\"albums\":1");
  const char* texts[Index(EText::Count)];
  texts[Index(EText::Play)] = SystemTexts::kPlay;
  texts[Index(EText::Open)] = SystemTexts::kOpen;
  texts[Index(EText::Size)] = SystemTexts::kSizeLabel;
  texts[Index(EText::Created)] = SystemTexts::kCreatedLabel;
  texts[Index(EText::Updated)] = SystemTexts::kUpdatedLabel;
  texts[Index(EText::Taken)] = SystemTexts::kTakenLabel;
  texts[Index(EText::Dimensions)] = SystemTexts::kDimensionsLabel;
  texts[Index(EText::DimensionsBy)] = SystemTexts::kDimensionsBy;
  texts[Index(EText::Duration)] = SystemTexts::kDurationLabel;
  text.append(",\"texts\":[");
  for (int i = 0; i < (bAnyFact ? Index(EText::Count) : ViewerContract::kFirstContentText); ++i) {
    if (i > 0) text.append(',');
    AppendString(texts[i], &text);
  }
  text.append("],\"pages\":");
  AppendList(m_pages, &text);
  text.append(",\"folders\":");
  AppendList(m_folders, &text);
  text.append(",\"paths\":");
  AppendList(m_folderPaths, &text);
  // In time order, so a time's day is the last one that starts before it.
  std::vector<SDay> days = m_days;
  std::sort(days.begin(), days.end(), [](const SDay& a, const SDay& b) { return a.m_start < b.m_start; });
  text.append(",\"days\":[");
  for (size_t i = 0; i < days.size(); ++i) {
    if (i > 0) text.append(',');
    text.append('[');
    AppendNumber(days[i].m_start, &text);
    text.append(',');
    AppendString(days[i].m_text, &text);
    text.append(']');
  }
  text.append("],\"entries\":");
  AppendList(m_entries, &text);
  text.append('}');

  // A browser reads a large JSON text much faster than the same script, so
  // the data goes in as one string for JSON.parse.
  QByteArray script;
  script.reserve(text.size() + text.size() / 16 + 64);
  script.append("window.PemtarViewerData=JSON.parse('");
  qsizetype plain = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char byte = text.at(i);
    if (byte != '\\' && byte != '\'') continue;
    script.append(text.constData() + plain, i - plain);
    script.append('\\');
    plain = i;
  }
  script.append(text.constData() + plain, text.size() - plain);
  script.append("');\n");
  return script;
}

// Works from its arguments alone. The links here start from the page's folder and are converted
// for the page's code page, unlike those in the data.
QByteArray CViewerData::HeadLines(ECodePage codePage, const QByteArray& pagePath, bool bAbsolute,
                                  const QByteArray& styleSheet, const QByteArray& dataFile,
                                  const QByteArray& script, const SPageSettings& settings) {
  CPageEncoder encoder(codePage);
  const CRelativeLinker linker;
  const auto linkTo = [&](const QByteArray& path, QByteArray* out) {
    const QByteArray link = bAbsolute ? path : linker.RelativeLink(pagePath, path);
    AppendLinkForPage(link.constData(), link.size(), encoder, out);
  };
  QByteArray lines;
  lines.append("<META http-equiv=\"Content-Type\" content=\"text/html; charset=");
  // The name must match the encoder in use, or the browser misreads the page's non-ASCII text.
  // Browsers read code page 932 under the name Shift_JIS.
  lines.append(codePage == ECodePage::Cp932 ? "Shift_JIS" : "UTF-8");
  lines.append("\">\r\n<META name=\"viewport\" content=\"width=device-width, initial-scale=1\">\r\n");
  lines.append("<LINK rel=\"stylesheet\" type=\"text/css\" href=\"");
  linkTo(styleSheet, &lines);
  // The script loads the data file, which lies beside it, once the page has
  // loaded: a set's data would hold the page back.
  lines.append("\">\r\n<SCRIPT type=\"text/javascript\" charset=\"UTF-8\" src=\"");
  linkTo(script, &lines);
  lines.append("\" data-pemtar-data=\"");
  // Percent encoding leaves plain ASCII without quotes, so the name fits the attribute in either
  // code page with no further conversion: a b.js becomes a%20b.js.
  lines.append(dataFile.mid(dataFile.lastIndexOf('/') + 1).toPercentEncoding());
  // The attribute is left out when neither fact can be sorted by. It begins with the quote that
  // ends the data file's name, and the closing line ends whichever value came last.
  if (settings.m_bTaken == 1 || settings.m_bDuration == 1) {
    lines.append("\" data-pemtar-sorts=\"");
    if (settings.m_bTaken == 1) lines.append(settings.m_bDuration == 1 ? "taken duration" : "taken");
    else lines.append("duration");
  }
  lines.append("\" defer></SCRIPT>\r\n");
  return lines;
}
