#include "page/PageBuilder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "page/EntryFacts.h"
#include "page/EntryMedia.h"
#include "page/LinkText.h"
#include "page/PageNavigation.h"
#include "page/PageSet.h"
#include "page/PageSink.h"
#include "page/PathTools.h"
#include "page/RelativeLinker.h"
#include "page/StatusPrefetcher.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/ProgressWindow.h"
#include "platform/SystemTexts.h"

namespace {

const char kCellOpen[] = "      <TD bgcolor=\"#ffffff\" align=\"center\" colspan=\"3\">";
const char kInfoCellOpen[] = "      <TD bgcolor=\"#ffffff\" align=\"center\">";

// Where the bar stands once the media are made.
constexpr int kMediaPositions = 90;

QByteArrayView ColourOf(EFileKind kind) {
  switch (kind) {
    case EFileKind::Image:
      return "#0000ff";
    case EFileKind::Sound:
      return "#ffff00";
    case EFileKind::Video:
      return "#999999";
    case EFileKind::Other:
      break;
  }
  return "#cc0000";
}

// What the first row shows of an entry: its kind decides, unless a file was
// made to stand in for it. A new form is one more value here, decided in
// CellFormOf, and one more case in AppendFirstRow.
enum class ECellForm { Picture, SizedPicture, PlayLink, SoundPlayer, VideoPlayer, OpenLink };

ECellForm CellFormOf(EFileKind kind, const SEntryMedia* media) {
  if (media && media->m_form == EMediaForm::SizedPicture && kind == EFileKind::Image) return ECellForm::SizedPicture;
  if (media && media->m_form == EMediaForm::Player && kind == EFileKind::Sound) return ECellForm::SoundPlayer;
  if (media && media->m_form == EMediaForm::Player && kind == EFileKind::Video) return ECellForm::VideoPlayer;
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

// The page's fixed texts, converted once per page.
struct SFixedTexts {
  explicit SFixedTexts(CPageEncoder& encoder)
      : m_play(encoder.Convert(SystemTexts::kPlay, EPageText::Shown)),
        m_open(encoder.Convert(SystemTexts::kOpen, EPageText::Shown)),
        m_size(encoder.Convert(SystemTexts::kSizeLabel, EPageText::Shown)),
        m_created(encoder.Convert(SystemTexts::kCreatedLabel, EPageText::Shown)),
        m_updated(encoder.Convert(SystemTexts::kUpdatedLabel, EPageText::Shown)) {}
  QByteArray m_play, m_open, m_size, m_created, m_updated;
};

// Which rows every table has. Styles and flags other than the ones named
// here show nothing.
struct SRowChoices {
  explicit SRowChoices(const SPageSettings& settings)
      : m_bName(settings.m_nFileName == 0 || settings.m_nFileName == 1),
        m_bFullPath(settings.m_nFileName == 1),
        m_bSize(settings.m_bSize == 1),
        m_bCreated(settings.m_bCreateDay == 1),
        m_bUpdated(settings.m_bRenewalDay == 1) {}
  bool AnyDetail() const { return m_bSize || m_bCreated || m_bUpdated; }

  bool m_bName;
  bool m_bFullPath;  // the name row shows the whole entry, not its file name
  bool m_bSize, m_bCreated, m_bUpdated;
};

// One entry of the list as its table shows it.
struct SEntry {
  const QByteArray& m_path;
  const QByteArray& m_name;  // FileNameOf the path
  const QByteArray& m_link;  // before it is made fit for the page
  EFileKind m_kind;
  ECellForm m_form;
  const SEntryMedia* m_media;  // null without media
};

template <typename Text, size_t N>
void Append(Text& page, const char (&literal)[N]) {
  page.append(literal, static_cast<qsizetype>(N - 1));
}

// The end of the page, where one table is put together before it goes into
// the page in one piece. The page's own append is a call out of line that
// checks for sharing and overlap each time; for the thirty or so pieces of
// every table that was a third of the whole build.
class CPageText {
 public:
  explicit CPageText(QByteArray& page) : m_page(page) {}

  void append(QByteArrayView bytes) { append(bytes.data(), bytes.size()); }
  void append(const char* bytes, qsizetype length) {
    const size_t size = static_cast<size_t>(length);
    if (size > m_room.size() - m_used) m_room.resize(std::max(2 * m_room.size(), m_used + size));
    memcpy(m_room.data() + m_used, bytes, size);
    m_used += size;
  }
  void AppendNumber(qint64 number) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    append(digits, end.ptr - digits);
  }
  void Flush() {
    m_page.append(m_room.data(), static_cast<qsizetype>(m_used));
    m_used = 0;
  }

 private:
  QByteArray& m_page;
  std::vector<char> m_room = std::vector<char>(4096);
  size_t m_used = 0;
};

// Files of one folder often share their dates to the second; formatting the
// same time again would only repeat the time-zone lookup.
struct SDateCache {
  const QByteArray& Format(const ILocalTime& localTime, qint64 seconds) {
    if (!m_bValid || seconds != m_seconds) {
      m_text = localTime.FormatDate(seconds);
      m_seconds = seconds;
      m_bValid = true;
    }
    return m_text;
  }
  bool m_bValid = false;
  qint64 m_seconds = 0;
  QByteArray m_text;
};

// Entries of one folder usually follow one another, and their relative links
// share the folder's part, so it is computed once per run of them.
class CFolderLinkCache {
 public:
  explicit CFolderLinkCache(const QByteArray& savePath) : m_savePath(savePath) {}

  // The links from now on are made from the page at `savePath`.
  void SetPage(const QByteArray& savePath) {
    m_savePath = savePath;
    m_bValid = false;
  }

  // The relative link to `entry`, whose folder part ends at `nameStart`. The
  // result stays valid until the next call.
  const QByteArray& LinkFor(const QByteArray& entry, qsizetype nameStart) {
    if (!m_bValid || m_folder.size() != nameStart ||
        memcmp(m_folder.constData(), entry.constData(), static_cast<size_t>(nameStart)) != 0) {
      m_folder = entry.left(nameStart);
      m_folderLink = m_linker.RelativeLink(m_savePath, m_folder);
      m_bValid = true;
    }
    m_link.resize(0);
    m_link.append(m_folderLink);
    m_link.append(entry.constData() + nameStart, entry.size() - nameStart);
    return m_link;
  }

 private:
  const CRelativeLinker m_linker;
  QByteArray m_savePath;
  bool m_bValid = false;
  QByteArray m_folder;
  QByteArray m_folderLink;
  QByteArray m_link;
};

// Room for the whole page, so it is not copied as it grows: a table is some
// 480 bytes besides its link, which it holds two or three times, and its name.
qsizetype EstimatedPageSize(const std::vector<QByteArray>& fileList, const SRowChoices& rows) {
  qsizetype size = 512;
  const qsizetype copies = rows.m_bName ? 4 : 2;
  for (const QByteArray& entry : fileList) size += 520 + copies * entry.size();
  return size;
}

void AppendHead(const QByteArray& title, const QByteArray& headLines, CPageEncoder& encoder, QByteArray& page) {
  Append(page, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n");
  Append(page, "<HTML>\r\n<HEAD>\r\n<META name=\"Vexby\" content=\"Quorvane\">\r\n");
  page.append(headLines);
  Append(page, "<TITLE>");
  // The title is the user's own markup and goes in unescaped.
  encoder.Append(title, EPageText::Shown, &page);
  Append(page, "</TITLE>\r\n</HEAD>\r\n<BODY>");
}

void AppendFoot(QByteArray& page) { Append(page, "</BODY>\r\n</HTML>\r\n"); }

// Appends one table per entry, in the page's format.
class CTableWriter {
 public:
  CTableWriter(CPageEncoder& encoder, const ILocalTime& localTime, const SRowChoices& rows, QByteArray& page,
               CFolderLinkCache& mediaLinks, bool bAbsolute, bool bLazyPictures = false)
      : m_encoder(encoder),
        m_localTime(localTime),
        m_rows(rows),
        m_fixed(encoder),
        m_page(page),
        m_mediaLinks(mediaLinks),
        m_bAbsolute(bAbsolute),
        m_bLazyPictures(bLazyPictures) {}

  // `status` is null when the entry's status could not be read.
  void AppendTable(const SEntry& entry, const SFileStatus* status) {
    m_pageLink.resize(0);
    AppendLinkForPage(entry.m_link.constData(), entry.m_link.size(), m_encoder, &m_pageLink);

    Append(m_page, "<CENTER>\r\n<TABLE border=\"1\" bgcolor=\"");
    m_page.append(ColourOf(entry.m_kind));
    Append(m_page, "\">\r\n   <TBODY>\r\n");
    AppendFirstRow(entry);
    if (m_rows.m_bName) AppendNameRow(entry);
    if (status && m_rows.AnyDetail()) AppendInfoRow(*status);
    Append(m_page, "  </TBODY>\r\n</TABLE>\r\n<BR>\r\n</CENTER>\r\n");
    m_page.Flush();
  }

 private:
  void AppendFirstRow(const SEntry& entry) {
    Append(m_page, "    <TR>\r\n");
    Append(m_page, kCellOpen);
    switch (entry.m_form) {
      case ECellForm::Picture:
        Append(m_page, "<IMG src=\"");
        m_page.append(m_pageLink);
        if (m_bLazyPictures)
          Append(m_page, "\" border=\"0\" loading=\"lazy\">");
        else
          Append(m_page, "\" border=\"0\">");
        break;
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
        AppendLink(m_fixed.m_play);
        break;
      case ECellForm::VideoPlayer:
        AppendVideoPlayer(*entry.m_media);
        AppendLink(m_fixed.m_play);
        break;
      case ECellForm::OpenLink:
        AppendLink(m_fixed.m_open);
        break;
    }
    Append(m_page, "</TD>\r\n    </TR>\r\n");
  }

  void AppendNameRow(const SEntry& entry) {
    const QByteArray& name = m_rows.m_bFullPath ? entry.m_path : entry.m_name;
    Append(m_page, "    <TR>\r\n");
    Append(m_page, kCellOpen);
    Append(m_page, "<A href=\"");
    m_page.append(m_pageLink);
    Append(m_page, "\">");
    m_scratch.resize(0);
    AppendTextForPage(name.constData(), name.size(), m_encoder, &m_scratch);
    m_page.append(m_scratch);
    Append(m_page, "</A></TD>\r\n    </TR>\r\n");
  }

  void AppendInfoRow(const SFileStatus& status) {
    Append(m_page, "    <TR>\r\n");
    if (m_rows.m_bSize) {
      Append(m_page, kInfoCellOpen);
      m_page.append(m_fixed.m_size);
      m_page.AppendNumber((status.m_size + 999) / 1000);
      Append(m_page, "k</TD>\r\n");
    }
    if (m_rows.m_bCreated) AppendDateCell(m_fixed.m_created, m_createdDates.Format(m_localTime, status.m_ctime));
    if (m_rows.m_bUpdated) AppendDateCell(m_fixed.m_updated, m_updatedDates.Format(m_localTime, status.m_mtime));
    Append(m_page, "    </TR>\r\n");
  }

  void AppendLink(const QByteArray& text) {
    Append(m_page, "<A href=\"");
    m_page.append(m_pageLink);
    Append(m_page, "\">");
    m_page.append(text);
    Append(m_page, "</A>");
  }

  // The picture shown at its size and linked to the original. Its file is
  // linked like the entry: by the same style, made fit for the page.
  void AppendSizedPicture(const SEntryMedia& media) {
    Append(m_page, "<A href=\"");
    m_page.append(m_pageLink);
    Append(m_page, "\"><IMG src=\"");
    AppendMediaLink(media.m_path);
    AppendSize(media);
    Append(m_page, "\" border=\"0\" alt=\"\" loading=\"lazy\"></A>");
  }

  // A file made for the entry, linked like the entry: by the same style,
  // made fit for the page. An empty path is the entry's own file.
  void AppendMediaLink(const QByteArray& path) {
    if (path.isEmpty()) {
      m_page.append(m_pageLink);
      return;
    }
    const QByteArray& link = m_bAbsolute ? path : m_mediaLinks.LinkFor(path, path.lastIndexOf('/') + 1);
    m_scratch.resize(0);
    AppendLinkForPage(link.constData(), link.size(), m_encoder, &m_scratch);
    m_page.append(m_scratch);
  }

  // The width and height attributes' values, from `" width="` on.
  void AppendSize(const SEntryMedia& media) {
    Append(m_page, "\" width=\"");
    m_page.AppendNumber(media.m_nWidth);
    Append(m_page, "\" height=\"");
    m_page.AppendNumber(media.m_nHeight);
  }

  void AppendVideoPlayer(const SEntryMedia& media) {
    Append(m_page, "<VIDEO controls preload=\"none\" poster=\"");
    AppendMediaLink(media.m_poster);
    AppendSize(media);
    Append(m_page, "\" src=\"");
    AppendMediaLink(media.m_path);
    Append(m_page, "\"></VIDEO><BR>");
  }

  void AppendDateCell(const QByteArray& label, const QByteArray& date) {
    Append(m_page, kInfoCellOpen);
    m_page.append(label);
    m_page.append(date);
    Append(m_page, "</TD>\r\n");
  }

  CPageEncoder& m_encoder;
  const ILocalTime& m_localTime;
  const SRowChoices& m_rows;
  const SFixedTexts m_fixed;
  CPageText m_page;
  CFolderLinkCache& m_mediaLinks;
  bool m_bAbsolute;
  bool m_bLazyPictures;
  QByteArray m_pageLink;
  QByteArray m_scratch;  // a text made fit for the page, before it goes in
  SDateCache m_createdDates;
  SDateCache m_updatedDates;
};

// Gives the sink the page's first take and keeps what follows it.
bool HandOver(IPageSink& sink, QByteArray& page) {
  if (!sink.Take(page.constData(), IPageSink::kTakeSize)) return false;
  const qsizetype rest = page.size() - IPageSink::kTakeSize;
  char* data = page.data();
  memmove(data, data + IPageSink::kTakeSize, static_cast<size_t>(rest));
  page.resize(rest);
  return true;
}

void ShowStopped(IMessageBox& messageBox) {
  messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                  EMessageButtons::Ok);
}

// A cancel is told to the user at once; the page is then closed as usual.
bool StoppedByUser(IProgressWindow& progress, IMessageBox& messageBox) {
  if (!progress.PollCancel()) return false;
  ShowStopped(messageBox);
  return true;
}

}  // namespace

CPageBuilder::CPageBuilder(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress,
                           IMessageBox& messageBox, ECodePage codePage, IStatusReaderFactory* statusReaders)
    : m_fileSystem(fileSystem),
      m_localTime(localTime),
      m_progress(progress),
      m_messageBox(messageBox),
      m_codePage(codePage),
      m_statusReaders(statusReaders) {}

QByteArray CPageBuilder::BuildPage(const std::vector<QByteArray>& fileList, QByteArray savePath, QByteArray title,
                                   int linkStyle, int fileNameStyle, int bSize, int bCreateDay, int bRenewalDay) {
  return BuildPage(fileList, savePath,
                   {QString(), linkStyle, QString::fromUtf8(title), fileNameStyle, bSize, bCreateDay, bRenewalDay});
}

QByteArray CPageBuilder::BuildPage(const std::vector<QByteArray>& fileList, const QByteArray& savePath,
                                   const SPageSettings& settings) {
  QByteArray rest;
  if (!Build(fileList, savePath, settings, nullptr, 0, &rest)) return QByteArray();
  return rest;
}

bool CPageBuilder::BuildPages(const std::vector<QByteArray>& fileList, const SPageSettings& settings, int perPage,
                              IPageSet& pages) {
  return Build(fileList, pages.PathOf(0), settings, &pages, std::max(perPage, 1), nullptr);
}

bool CPageBuilder::Build(const std::vector<QByteArray>& fileList, const QByteArray& savePath,
                         const SPageSettings& settings, IPageSet* pages, int perPage, QByteArray* rest) {
  m_bCancelled = false;
  CPageEncoder encoder(m_codePage);
  const SRowChoices rows(settings);
  const bool bAbsolute = settings.m_nPath == 1;
  std::unique_ptr<IProgressWindow> progress = OpenPageProgress(m_progress);

  QByteArray page;
  IPageSink* sink = m_pSink;
  // Handed over as it grows, the page needs room for one take and a table;
  // a page of a set is a part of the whole.
  if (pages)
    page.reserve(std::min<qsizetype>(IPageSink::kTakeSize, EstimatedPageSize(fileList, rows) /
                                                               static_cast<qsizetype>(fileList.size() / perPage + 1)) +
                 64 * 1024);
  else
    page.reserve(m_pSink ? IPageSink::kTakeSize + 64 * 1024 : EstimatedPageSize(fileList, rows));

  const QByteArray title = settings.m_sTitle.toUtf8();
  qint64 count = static_cast<qint64>(fileList.size());
  const int pageCount = pages ? static_cast<int>(std::max<qint64>(1, (count + perPage - 1) / perPage)) : 1;
  int pageIndex = 0;
  const auto appendNavigation = [&]() {
    if (pageCount < 2) return;
    const qint64 first = static_cast<qint64>(pageIndex) * perPage;
    CPageNavigation::Append(*pages, pageIndex, pageCount, first + 1, std::min(count, first + perPage), count, bAbsolute,
                            encoder, &page);
  };
  CFolderLinkCache folderLinks(savePath);
  CFolderLinkCache mediaLinks(savePath);
  const auto startPage = [&]() {
    IPageSet::SPageStart start;
    if (!pages->StartPage(pageIndex, &start)) return false;
    sink = start.m_pSink;
    folderLinks.SetPage(start.m_path);
    mediaLinks.SetPage(start.m_path);
    AppendHead(title, start.m_headLines, encoder, page);
    appendNavigation();
    return true;
  };
  const auto endPage = [&]() {
    appendNavigation();
    AppendFoot(page);
    const bool bTaken = pages->EndPage(pageIndex, page);
    page.resize(0);
    return bTaken;
  };
  if (pages) {
    if (!startPage()) return false;
  } else {
    AppendHead(title, m_headLines, encoder, page);
  }

  // The media take the bar's first part, as they take most of the time; a
  // cancel while they are made keeps the entries before the first one not
  // made, so the page names no file that is missing.
  int firstPosition = 0;
  bool bStopped = false;
  if (m_pMedia && count > 0) {
    firstPosition = kMediaPositions;
    switch (m_pMedia->Make(fileList, *progress, firstPosition)) {
      case IEntryMedia::EEnd::Failed:
        return false;
      case IEntryMedia::EEnd::Cancelled:
        ShowStopped(m_messageBox);
        m_bCancelled = true;
        // A set is put in place whole or not at all.
        if (pages) return false;
        count = static_cast<qint64>(std::min(m_pMedia->CompleteEntries(), fileList.size()));
        bStopped = true;
        break;
      case IEntryMedia::EEnd::Done:
        break;
    }
  }
  CFileSystemStatusReaders oneByOne(m_fileSystem);
  IStatusReaderFactory& readers = m_statusReaders ? *m_statusReaders : oneByOne;
  std::unique_ptr<CStatusPrefetcher> statuses;
  if ((rows.AnyDetail() || m_pFacts) && count > 0) statuses = std::make_unique<CStatusPrefetcher>(readers, fileList);
  // A page of a set opens at once: its load waits only for the pictures in
  // view, not for each of its hundreds of originals.
  CTableWriter tables(encoder, m_localTime, rows, page, mediaLinks, bAbsolute, pageCount > 1);

  for (qint64 i = 0; i < count; ++i) {
    const QByteArray& entry = fileList[static_cast<size_t>(i)];
    const QByteArray name = CPathTools::FileNameIn(entry);
    const EFileKind kind = KindOfPath(entry);
    const QByteArray& link = bAbsolute ? entry : folderLinks.LinkFor(entry, entry.size() - name.size());
    SFileStatus status;
    const bool haveStatus = statuses && statuses->Get(static_cast<size_t>(i), &status);
    const SEntryMedia* media = m_pMedia ? &m_pMedia->MediaOf(static_cast<size_t>(i)) : nullptr;
    tables.AppendTable({entry, name, link, kind, CellFormOf(kind, media), media}, haveStatus ? &status : nullptr);
    if (m_pFacts)
      m_pFacts->AddEntry({entry, entry.size() - name.size(), kind, haveStatus ? &status : nullptr, media});
    while (sink && page.size() >= IPageSink::kTakeSize) {
      if (!HandOver(*sink, page)) return false;
    }
    if (pages && (i + 1) % perPage == 0 && i + 1 < count) {
      if (!endPage()) return false;
      ++pageIndex;
      if (!startPage()) return false;
    }

    if (bStopped) continue;
    if (StoppedByUser(*progress, m_messageBox)) {
      m_bCancelled = true;
      if (pages) return false;
      break;
    }
    progress->ShowProgress(firstPosition + static_cast<int>((100 - firstPosition) * (i + 1) / count));
  }

  statuses.reset();
  if (pages) {
    const bool bTaken = endPage();
    progress.reset();
    return bTaken;
  }
  AppendFoot(page);
  progress.reset();
  *rest = std::move(page);
  return true;
}
