/*
 * Writes the page's HTML, one table per list entry, whose first row shows the picture, player or
 * link, followed by an optional name row and an optional info row. AppendTable drives it: it makes
 * the entry's link and counts the info cells before any row is written, since the upper rows need
 * both. The link, the column count and a scratch text are members that the row methods share, so
 * these methods only work inside AppendTable. The pieces gather in m_page's own buffer and reach
 * the caller's page at the Flush that ends each table.
 */
#include "page/TableWriter.h"

#include "page/EntryMedia.h"
#include "page/LinkText.h"
#include "page/MediaFacts.h"
#include "page/ViewerContract.h"
#include "platform/FileStatus.h"
#include "platform/SystemTexts.h"

namespace {

const char kCellOpen[] = "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\">";
// Stops inside the colspan value; AppendWideCellOpen adds the number and closes the tag.
const char kWideCellOpen[] = "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"";
const char kInfoCellOpen[] = "      <TD bgcolor=\"#ffffff\" align=\"center\">";

// N counts the literal's closing zero byte, so one less is appended. The length is known at
// compile time, and a plain char pointer does not match this template.
template <typename Text, size_t N>
void Append(Text& page, const char (&literal)[N]) {
  page.append(literal, static_cast<qsizetype>(N - 1));
}

}  // namespace

ECellForm CellFormOf(EFileKind kind, const SEntryMedia* media) {
  // A file made to stand in for the entry goes by what the entry holds,
  // whatever its name.
  if (media && media->m_form == EMediaForm::SizedPicture) return ECellForm::SizedPicture;
  // The poster tells the two players apart, not the kind: a file of kind Video whose media has no
  // poster gets the sound player. Media of a form other than the two tested here leave the choice
  // to the kind.
  if (media && media->m_form == EMediaForm::Player)
    return media->m_poster.isEmpty() ? ECellForm::SoundPlayer : ECellForm::VideoPlayer;
  switch (kind) {
    case EFileKind::Image:
      return ECellForm::Picture;
    case EFileKind::Sound:
    case EFileKind::Video:
      return ECellForm::PlayLink;
    case EFileKind::Other:
      break;
  }
  return ECellForm::OpenLink;
}

// AppendLink and the info cells put these texts into the page as they stand, so each has to be
// converted here.
CTableWriter::SFixedTexts::SFixedTexts(CPageEncoder& encoder)
    : m_play(encoder.Convert(SystemTexts::kPlay, EPageText::Shown)),
      m_open(encoder.Convert(SystemTexts::kOpen, EPageText::Shown)),
      m_size(encoder.Convert(SystemTexts::kSizeLabel, EPageText::Shown)),
      m_created(encoder.Convert(SystemTexts::kCreatedLabel, EPageText::Shown)),
      m_updated(encoder.Convert(SystemTexts::kUpdatedLabel, EPageText::Shown)),
      m_taken(encoder.Convert(SystemTexts::kTakenLabel, EPageText::Shown)),
      m_dimensions(encoder.Convert(SystemTexts::kDimensionsLabel, EPageText::Shown)),
      m_by(encoder.Convert(SystemTexts::kDimensionsBy, EPageText::Shown)),
      m_duration(encoder.Convert(SystemTexts::kDurationLabel, EPageText::Shown)) {}

// The encoder, local time, row choices, page and link cache are kept by reference and must outlive
// the writer.
CTableWriter::CTableWriter(CPageEncoder& encoder, const ILocalTime& localTime, const SRowChoices& rows,
                           QByteArray& page, CFolderLinkCache& mediaLinks, bool bAbsolute, bool bLazyPictures)
    : m_encoder(encoder),
      m_localTime(localTime),
      m_rows(rows),
      m_fixed(encoder),
      m_page(page),
      m_mediaLinks(mediaLinks),
      m_bAbsolute(bAbsolute),
      m_bLazyPictures(bLazyPictures) {}

void CTableWriter::AppendTable(const SEntry& entry, const SFileStatus* status) {
  MakePageLink(entry);

  Append(m_page, "<CENTER>\r\n<TABLE border=\"1\" bgcolor=\"");
  m_page.append(ViewerContract::ColourOf(entry.m_kind));
  Append(m_page, "\">\r\n   <TBODY>\r\n");
  // The facts do not come from the status, so an entry whose status could
  // not be read still shows them.
  const SMediaFacts* facts = m_rows.AnyFact() && entry.m_media ? &entry.m_media->m_facts : nullptr;
  const int infoCells = InfoCellsOf(status, facts);
  // With a fact switched on, the span follows the entry's own cells: size, created and updated
  // give 3, and known dimensions make it 4. An entry without cells gets 1, because 0 selects the
  // fixed span of three.
  m_nColumns = m_rows.AnyFact() ? std::max(infoCells, 1) : 0;
  AppendFirstRow(entry);
  if (m_rows.m_bName) AppendNameRow(entry);
  if (infoCells > 0) AppendInfoRow(status, facts);
  Append(m_page, "  </TBODY>\r\n</TABLE>\r\n<BR>\r\n</CENTER>\r\n");
  m_page.Flush();
}

void CTableWriter::MakePageLink(const SEntry& entry) {
  const QByteArray& link = entry.m_link;
  const qsizetype nameStart = link.size() - entry.m_name.size();
  // For link "pics/a.jpg" and name "a.jpg", nameStart is 5 and byte 4 is the "/". The test for
  // nameStart > 0 comes before the byte is read, as a name longer than the link makes nameStart
  // negative. A link that does not end in the name is converted whole.
  const bool bFolderPart = !entry.m_name.isEmpty() && nameStart > 0 && link[nameStart - 1] == '/' &&
                           memcmp(link.constData() + nameStart, entry.m_name.constData(),
                                  static_cast<size_t>(entry.m_name.size())) == 0;
  if (!bFolderPart) {
    m_pageLink.resize(0);
    AppendLinkForPage(link.constData(), link.size(), m_encoder, &m_pageLink);
    return;
  }
  // The folder's part of the link, fit for the page, is made once for a run
  // of its files; each file adds its own name.
  if (m_folderPart.size() != nameStart ||
      memcmp(m_folderPart.constData(), link.constData(), static_cast<size_t>(nameStart)) != 0) {
    // The unconverted folder part is the cache's key, its "/" included. It starts empty while
    // nameStart is above 0 here, so the first such link always fills the cache.
    m_folderPart = link.left(nameStart);
    m_pageFolderPart.resize(0);
    AppendLinkForPage(m_folderPart.constData(), m_folderPart.size(), m_encoder, &m_pageFolderPart);
  }
  m_pageLink.resize(0);
  m_pageLink.append(m_pageFolderPart);
  AppendLinkTailForPage(link.constData() + nameStart, entry.m_name.size(), m_encoder, &m_pageLink);
}

// These conditions must stay the same as those in AppendInfoRow and AppendFactCells. A cell added
// in only one place gives the upper rows a wrong span, or drops the info row when the count is 0.
int CTableWriter::InfoCellsOf(const SFileStatus* status, const SMediaFacts* facts) const {
  int cells = status ? int(m_rows.m_bSize) + int(m_rows.m_bCreated) + int(m_rows.m_bUpdated) : 0;
  if (facts)
    cells += int(m_rows.m_bTaken && facts->HasTaken()) + int(m_rows.m_bDimensions && facts->HasDimensions()) +
             int(m_rows.m_bDuration && facts->HasDuration());
  return cells;
}

void CTableWriter::AppendWideCellOpen() {
  if (m_nColumns == 0) {
    Append(m_page, kCellOpen);
    return;
  }
  Append(m_page, kWideCellOpen);
  m_page.AppendNumber(m_nColumns);
  Append(m_page, "\">");
}

void CTableWriter::AppendFirstRow(const SEntry& entry) {
  Append(m_page, "    <TR>\r\n");
  AppendWideCellOpen();
  switch (entry.m_form) {
    case ECellForm::Picture:
      Append(m_page, "<IMG src=\"");
      m_page.append(m_pageLink);
      if (m_bLazyPictures)
        Append(m_page, "\" border=\"0\" loading=\"lazy\">");
      else
        Append(m_page, "\" border=\"0\">");
      break;
    // This form and the two players dereference m_media. CellFormOf returns them only when there
    // is media, so m_form must come from the same media as the entry's.
    case ECellForm::SizedPicture:
      AppendSizedPicture(*entry.m_media);
      break;
    case ECellForm::PlayLink:
      AppendLink(m_fixed.m_play);
      break;
    case ECellForm::SoundPlayer:
      Append(m_page, "<AUDIO controls preload=\"none\" src=\"");
      AppendMediaLink(entry.m_media->m_path);
      Append(m_page, "\"></AUDIO><BR>");
      AppendLink(KindLink(entry.m_kind));
      break;
    case ECellForm::VideoPlayer:
      AppendVideoPlayer(*entry.m_media);
      AppendLink(KindLink(entry.m_kind));
      break;
    case ECellForm::OpenLink:
      AppendLink(m_fixed.m_open);
      break;
  }
  Append(m_page, "</TD>\r\n    </TR>\r\n");
}

void CTableWriter::AppendNameRow(const SEntry& entry) {
  const QByteArray& name = m_rows.m_bFullPath ? entry.m_path : entry.m_name;
  Append(m_page, "    <TR>\r\n");
  AppendWideCellOpen();
  Append(m_page, "<A href=\"");
  m_page.append(m_pageLink);
  Append(m_page, "\">");
  m_scratch.resize(0);
  AppendTextForPage(name.constData(), name.size(), m_encoder, &m_scratch);
  m_page.append(m_scratch);
  Append(m_page, "</A></TD>\r\n    </TR>\r\n");
}

void CTableWriter::AppendInfoRow(const SFileStatus* status, const SMediaFacts* facts) {
  Append(m_page, "    <TR>\r\n");
  if (status) {
    if (m_rows.m_bSize) {
      Append(m_page, kInfoCellOpen);
      m_page.append(m_fixed.m_size);
      // Rounded up to units of 1000 bytes: 1 byte shows as 1k, 1001 as 2k, and only an empty file
      // as 0k.
      m_page.AppendNumber((status->m_size + 999) / 1000);
      Append(m_page, "k</TD>\r\n");
    }
    // Each date column has its own cache, as a cache holds one time only and the two columns would
    // keep replacing each other's.
    if (m_rows.m_bCreated) AppendDateCell(m_fixed.m_created, m_createdDates.Format(m_localTime, status->m_ctime));
    if (m_rows.m_bUpdated) AppendDateCell(m_fixed.m_updated, m_updatedDates.Format(m_localTime, status->m_mtime));
  }
  if (facts) AppendFactCells(*facts);
  Append(m_page, "    </TR>\r\n");
}

void CTableWriter::AppendFactCells(const SMediaFacts& facts) {
  if (m_rows.m_bTaken && facts.HasTaken()) {
    Append(m_page, kInfoCellOpen);
    m_page.append(m_fixed.m_taken);
    AppendPadded(facts.m_nTakenYear, 4);
    m_page.append("/", 1);
    AppendPadded(facts.m_nTakenMonth, 2);
    m_page.append("/", 1);
    AppendPadded(facts.m_nTakenDay, 2);
    Append(m_page, "</TD>\r\n");
  }
  if (m_rows.m_bDimensions && facts.HasDimensions()) {
    Append(m_page, kInfoCellOpen);
    m_page.append(m_fixed.m_dimensions);
    m_page.AppendNumber(facts.m_nWidth);
    m_page.append(m_fixed.m_by);
    m_page.AppendNumber(facts.m_nHeight);
    Append(m_page, "</TD>\r\n");
  }
  if (m_rows.m_bDuration && facts.HasDuration()) {
    // Seconds are cut, not rounded, as players count them.
    const qint64 seconds = facts.m_nDurationMs / 1000;
    Append(m_page, kInfoCellOpen);
    m_page.append(m_fixed.m_duration);
    // 3725000 ms is 3725 seconds and shows as 1:02:05. Below an hour the minutes lead without
    // padding, so 59999 ms shows as 0:59.
    if (seconds >= 3600) {
      m_page.AppendNumber(seconds / 3600);
      m_page.append(":", 1);
      AppendPadded(seconds / 60 % 60, 2);
    } else {
      m_page.AppendNumber(seconds / 60);
    }
    m_page.append(":", 1);
    AppendPadded(seconds % 60, 2);
    Append(m_page, "</TD>\r\n");
  }
}

void CTableWriter::AppendPadded(qint64 number, int digits) {
  // Adds one zero for each power of ten the number stays below: 37 with 4 digits passes 10, is
  // under 100 and 1000, and becomes 0037. Longer numbers are written whole, negative ones without
  // zeros.
  for (qint64 limit = 10; --digits > 0; limit *= 10)
    if (number >= 0 && number < limit) m_page.append("0", 1);
  m_page.AppendNumber(number);
}

void CTableWriter::AppendLink(const QByteArray& text) {
  Append(m_page, "<A href=\"");
  m_page.append(m_pageLink);
  Append(m_page, "\">");
  m_page.append(text);
  Append(m_page, "</A>");
}

// The link under a player says what the kind's own cell says.
const QByteArray& CTableWriter::KindLink(EFileKind kind) const {
  return kind == EFileKind::Sound || kind == EFileKind::Video ? m_fixed.m_play : m_fixed.m_open;
}

// Linked to the original, or to its view copy where browsers cannot show
// the original.
void CTableWriter::AppendSizedPicture(const SEntryMedia& media) {
  Append(m_page, "<A href=\"");
  AppendMediaLink(media.m_view);
  Append(m_page, "\"><IMG src=\"");
  AppendMediaLink(media.m_path);
  AppendSize(media);
  Append(m_page, "\" border=\"0\" alt=\"\" loading=\"lazy\"></A>");
}

void CTableWriter::AppendMediaLink(const QByteArray& path) {
  if (path.isEmpty()) {
    m_page.append(m_pageLink);
    return;
  }
  // The second argument is the length of the path's folder part with its "/": 5 for "/a/b/c.jpg",
  // and 0 for a path without one.
  const QByteArray& link = m_bAbsolute ? path : m_mediaLinks.LinkFor(path, path.lastIndexOf('/') + 1);
  // AppendNameRow uses the same scratch text. Each use empties it first, because the helper
  // appends, and copies it into m_page before the next.
  m_scratch.resize(0);
  AppendLinkForPage(link.constData(), link.size(), m_encoder, &m_scratch);
  m_page.append(m_scratch);
}

// Begins with the quote that closes the attribute before it and leaves the height value open, so
// the caller's next piece must start with a quote.
void CTableWriter::AppendSize(const SEntryMedia& media) {
  Append(m_page, "\" width=\"");
  m_page.AppendNumber(media.m_nWidth);
  Append(m_page, "\" height=\"");
  m_page.AppendNumber(media.m_nHeight);
}

void CTableWriter::AppendVideoPlayer(const SEntryMedia& media) {
  Append(m_page, "<VIDEO controls preload=\"none\" poster=\"");
  // An empty poster would link the entry's own file here; CellFormOf chooses this player only when
  // there is a poster.
  AppendMediaLink(media.m_poster);
  AppendSize(media);
  Append(m_page, "\" src=\"");
  AppendMediaLink(media.m_path);
  Append(m_page, "\"></VIDEO><BR>");
}

// The date may refer to a cache's text, which the next Format with another time replaces, so it is
// copied into the page at once.
void CTableWriter::AppendDateCell(const QByteArray& label, const QByteArray& date) {
  Append(m_page, kInfoCellOpen);
  m_page.append(label);
  m_page.append(date);
  Append(m_page, "</TD>\r\n");
}
