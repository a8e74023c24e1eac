#include "page/PageBuilder.h"

#include "page/LinkText.h"
#include "page/PathTools.h"
#include "page/RelativeLinker.h"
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

  QByteArray page;
  const qint64 count = static_cast<qint64>(fileList.size());
  // Each table is some 600 bytes; growing in one step saves most reallocations.
  page.reserve(static_cast<qsizetype>(512 + count * 640));

  page.append("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\">\r\n");
  page.append("<HTML>\r\n<HEAD>\r\n<META name=\"Vexby\" content=\"Quorvane\">\r\n<TITLE>");
  // The title is the user's own markup and goes in unescaped.
  encoder.Append(m_sTitle, EInvalidBytes::Replace, &page);
  page.append("</TITLE>\r\n</HEAD>\r\n<BODY>");

  const bool showDetails = m_bSize == 1 || m_bCreateDay == 1 || m_bRenewalDay == 1;
  for (qint64 i = 0; i < count; ++i) {
    const QByteArray& entry = fileList[static_cast<size_t>(i)];
    const EFileKind kind = KindOf(tools.ExtensionOf(entry).toLower());
    const QByteArray link = m_nPath == 1 ? entry : linker.RelativeLink(m_sPath, entry);
    QByteArray pageLink;
    encoder.Append(LinkForPage(link), EInvalidBytes::PercentEncode, &pageLink);

    page.append("<CENTER>\r\n<TABLE border=\"1\" bgcolor=\"");
    page.append(ColourOf(kind));
    page.append("\">\r\n   <TBODY>\r\n    <TR>\r\n");
    page.append(kCellOpen);
    if (kind == EFileKind::Image) {
      page.append("<IMG src=\"").append(pageLink).append("\" border=\"0\">");
    } else {
      page.append("<A href=\"").append(pageLink).append("\">");
      page.append(kind == EFileKind::Other ? fixed.m_open : fixed.m_play).append("</A>");
    }
    page.append("</TD>\r\n    </TR>\r\n");

    if (m_nFileName == 0 || m_nFileName == 1) {
      page.append("    <TR>\r\n").append(kCellOpen);
      page.append("<A href=\"").append(pageLink).append("\">");
      encoder.Append(EscapeHtml(m_nFileName == 0 ? tools.FileNameOf(entry) : entry), EInvalidBytes::Replace, &page);
      page.append("</A></TD>\r\n    </TR>\r\n");
    }

    SFileStatus status;
    if (showDetails && m_fileSystem.GetStatus(entry, &status)) {
      page.append("    <TR>\r\n");
      if (m_bSize == 1) {
        page.append(kInfoCellOpen).append(fixed.m_size);
        page.append(QByteArray::number((status.m_size + 999) / 1000)).append("k</TD>\r\n");
      }
      if (m_bCreateDay == 1) {
        page.append(kInfoCellOpen).append(fixed.m_created);
        page.append(m_localTime.FormatDate(status.m_ctime)).append("</TD>\r\n");
      }
      if (m_bRenewalDay == 1) {
        page.append(kInfoCellOpen).append(fixed.m_updated);
        page.append(m_localTime.FormatDate(status.m_mtime)).append("</TD>\r\n");
      }
      page.append("    </TR>\r\n");
    }
    page.append("  </TBODY>\r\n</TABLE>\r\n<BR>\r\n</CENTER>\r\n");

    if (progress->PollCancel()) {
      m_messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                        EMessageButtons::Ok);
      break;
    }
    progress->ShowProgress(static_cast<int>(100 * (i + 1) / count));
  }

  page.append("</BODY>\r\n</HTML>\r\n");
  progress.reset();
  return page;
}
