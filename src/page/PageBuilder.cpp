#include "page/PageBuilder.h"

#include <cstring>

#include "page/LinkText.h"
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

struct SKindRow {
  const char* m_extension;
  EFileKind m_kind;
};

// Compared top to bottom; the first equal text decides.
const SKindRow kKinds[] = {
    {"jpeg", EFileKind::Image}, {"jpg", EFileKind::Image},  {"bmp", EFileKind::Image},
    {"gif", EFileKind::Image},  {"wav", EFileKind::Sound},  {"wave", EFileKind::Sound},
    {"mp3", EFileKind::Sound},  {"mid", EFileKind::Sound},  {"midi", EFileKind::Sound},
    {"mpg", EFileKind::Video},  {"mpeg", EFileKind::Video}, {"avi", EFileKind::Video},
    {"mov", EFileKind::Video},  {"move", EFileKind::Video},
};

const char* ColourOf(EFileKind kind) {
  switch (kind) {
    case EFileKind::Image: return "#0000ff";
    case EFileKind::Sound: return "#ffff00";
    case EFileKind::Video: return "#999999";
    case EFileKind::Other: break;
  }
  return "#cc0000";
}

// The page's fixed texts, converted once per page.
struct SFixedTexts {
  explicit SFixedTexts(CPageEncoder& encoder)
      : m_play(encoder.Convert(SystemTexts::kPlay, EInvalidBytes::Replace)),
        m_open(encoder.Convert(SystemTexts::kOpen, EInvalidBytes::Replace)),
        m_size(encoder.Convert(SystemTexts::kSizeLabel, EInvalidBytes::Replace)),
        m_created(encoder.Convert(SystemTexts::kCreatedLabel, EInvalidBytes::Replace)),
        m_updated(encoder.Convert(SystemTexts::kUpdatedLabel, EInvalidBytes::Replace)) {}
  QByteArray m_play, m_open, m_size, m_created, m_updated;
};

template <size_t N>
void Append(QByteArray& page, const char (&literal)[N]) {
  page.append(literal, static_cast<qsizetype>(N - 1));
}

qsizetype LastSeparator(const QByteArray& path) {
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (CPathTools::IsSeparator(path.at(i))) return i;
  }
  return -1;
}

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

// Room for the whole page, so it is not copied as it grows: a table is some
// 480 bytes besides its link, which it holds two or three times, and its name.
qsizetype EstimatedPageSize(const std::vector<QByteArray>& fileList, int nFileName) {
  qsizetype size = 512;
  const qsizetype copies = (nFileName == 0 || nFileName == 1) ? 4 : 2;
  for (const QByteArray& entry : fileList) size += 520 + copies * entry.size();
  return size;
}

}  // namespace

CPageBuilder::CPageBuilder(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress,
                           IMessageBox& messageBox, ECodePage codePage)
    : m_fileSystem(fileSystem),
      m_localTime(localTime),
      m_progress(progress),
      m_messageBox(messageBox),
      m_codePage(codePage) {}

EFileKind CPageBuilder::KindOf(const QByteArray& lowerExtension) {
  for (const SKindRow& row : kKinds) {
    if (lowerExtension == row.m_extension) return row.m_kind;
  }
  return EFileKind::Other;
}

QByteArray CPageBuilder::BuildPage(const std::vector<QByteArray>& fileList, QByteArray m_sPath, QByteArray m_sTitle,
                                   int m_nPath, int m_nFileName, int m_bSize, int m_bCreateDay, int m_bRenewalDay) {
  const CPathTools tools;
  const CRelativeLinker linker;
  CPageEncoder encoder(m_codePage);
  const SFixedTexts fixed(encoder);

  std::unique_ptr<IProgressWindow> progress = m_progress.CreateProgressWindow();
  progress->OpenWindow();
  progress->SetBarRange(0, 100);
  progress->ShowStatus(QString::fromUtf8(SystemTexts::kCreatingPage));

  const qint64 count = static_cast<qint64>(fileList.size());
  QByteArray page;
  page.reserve(EstimatedPageSize(fileList, m_nFileName));

  Append(page, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n");
  Append(page, "<HTML>\r\n<HEAD>\r\n<META name=\"Vexby\" content=\"Quorvane\">\r\n<TITLE>");
  // The title is the user's own markup and goes in unescaped.
  encoder.Append(m_sTitle, EInvalidBytes::Replace, &page);
  Append(page, "</TITLE>\r\n</HEAD>\r\n<BODY>");

  const bool showDetails = m_bSize == 1 || m_bCreateDay == 1 || m_bRenewalDay == 1;
  std::unique_ptr<CStatusPrefetcher> statuses;
  if (showDetails && count > 0) statuses = std::make_unique<CStatusPrefetcher>(m_fileSystem, fileList);

  // Entries of one folder usually follow one another, and their links share
  // the folder's part, so it is computed once per run of them.
  QByteArray linkFolder;
  QByteArray folderLink;
  bool haveFolderLink = false;
  QByteArray link;
  QByteArray pageLink;
  SDateCache createdDates;
  SDateCache updatedDates;

  for (qint64 i = 0; i < count; ++i) {
    const QByteArray& entry = fileList[static_cast<size_t>(i)];
    const qsizetype nameStart = LastSeparator(entry) + 1;
    const EFileKind kind = KindOf(tools.ExtensionOf(entry).toLower());

    if (m_nPath == 1) {
      link = entry;
    } else {
      if (!haveFolderLink || linkFolder.size() != nameStart ||
          memcmp(linkFolder.constData(), entry.constData(), static_cast<size_t>(nameStart)) != 0) {
        linkFolder = entry.left(nameStart);
        folderLink = linker.RelativeLink(m_sPath, linkFolder);
        haveFolderLink = true;
      }
      link.resize(0);
      link.append(folderLink);
      // A bare name has no file name of its own; its link is the folder's.
      if (nameStart > 0) link.append(entry.constData() + nameStart, entry.size() - nameStart);
    }
    pageLink.resize(0);
    AppendLinkForPage(link.constData(), link.size(), encoder, &pageLink);

    Append(page, "<CENTER>\r\n<TABLE border=\"1\" bgcolor=\"");
    page.append(ColourOf(kind), 7);
    Append(page, "\">\r\n   <TBODY>\r\n    <TR>\r\n");
    Append(page, kCellOpen);
    if (kind == EFileKind::Image) {
      Append(page, "<IMG src=\"");
      page.append(pageLink);
      Append(page, "\" border=\"0\">");
    } else {
      Append(page, "<A href=\"");
      page.append(pageLink);
      Append(page, "\">");
      page.append(kind == EFileKind::Other ? fixed.m_open : fixed.m_play);
      Append(page, "</A>");
    }
    Append(page, "</TD>\r\n    </TR>\r\n");

    if (m_nFileName == 0 || m_nFileName == 1) {
      Append(page, "    <TR>\r\n");
      Append(page, kCellOpen);
      Append(page, "<A href=\"");
      page.append(pageLink);
      Append(page, "\">");
      if (m_nFileName == 1) {
        AppendTextForPage(entry.constData(), entry.size(), encoder, &page);
      } else if (nameStart > 0) {
        AppendTextForPage(entry.constData() + nameStart, entry.size() - nameStart, encoder, &page);
      }
      Append(page, "</A></TD>\r\n    </TR>\r\n");
    }

    SFileStatus status;
    if (showDetails && statuses->Get(static_cast<size_t>(i), &status)) {
      Append(page, "    <TR>\r\n");
      if (m_bSize == 1) {
        Append(page, kInfoCellOpen);
        page.append(fixed.m_size);
        page.append(QByteArray::number((status.m_size + 999) / 1000));
        Append(page, "k</TD>\r\n");
      }
      if (m_bCreateDay == 1) {
        Append(page, kInfoCellOpen);
        page.append(fixed.m_created);
        page.append(createdDates.Format(m_localTime, status.m_ctime));
        Append(page, "</TD>\r\n");
      }
      if (m_bRenewalDay == 1) {
        Append(page, kInfoCellOpen);
        page.append(fixed.m_updated);
        page.append(updatedDates.Format(m_localTime, status.m_mtime));
        Append(page, "</TD>\r\n");
      }
      Append(page, "    </TR>\r\n");
    }
    Append(page, "  </TBODY>\r\n</TABLE>\r\n<BR>\r\n</CENTER>\r\n");

    if (progress->PollCancel()) {
      m_messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                        EMessageButtons::Ok);
      break;
    }
    progress->ShowProgress(static_cast<int>(100 * (i + 1) / count));
  }

  Append(page, "</BODY>\r\n</HTML>\r\n");
  statuses.reset();
  progress.reset();
  return page;
}
