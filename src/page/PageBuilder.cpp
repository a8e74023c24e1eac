/*
 * Writes the HTML page, or the pages of a set, from a list of files, one table to an entry. The
 * public build methods all end in Build, which gathers the text in one buffer: head, tables in
 * list order, foot. Whenever the buffer holds a full take and there is a sink, that much is handed
 * over and the remainder stays in front. For a set, the same loop closes one page and starts the
 * next between two entries. Window, media, facts, shared statuses and progress span are set
 * beforehand and stay in force for later builds until changed.
 */
#include "page/PageBuilder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "page/EntryFacts.h"
#include "page/EntryMedia.h"
#include "page/LinkText.h"
#include "page/PageDecor.h"
#include "page/PageNavigation.h"
#include "page/PageSet.h"
#include "page/PageSink.h"
#include "page/PathTools.h"
#include "page/RelativeLinker.h"
#include "page/StatusPrefetcher.h"
#include "page/TableWriter.h"
#include "platform/FileSystemStatusReaders.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/ProgressWindow.h"
#include "platform/SystemTexts.h"

namespace {

template <typename Text, size_t N>
void Append(Text& page, const char (&literal)[N]) {
  // N counts the literal's closing NUL, which must not get into the page.
  page.append(literal, static_cast<qsizetype>(N - 1));
}

// Room for the whole page, so it is not copied as it grows: a table is some
// 480 bytes besides its link, which it holds two or three times, and its name.
qsizetype EstimatedPageSize(const CFileList& fileList, const SRowChoices& rows) {
  qsizetype size = 512;
  // For 1000 entries of 50 bytes with names shown this gives 512 + 1000 * (520 + 4 * 50) = 720512
  // bytes. It only sizes the reservation, so a low guess costs a copy and no text.
  const qsizetype copies = rows.m_bName ? 4 : 2;
  for (QByteArrayView entry : fileList) size += 520 + copies * entry.size();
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

// Gives the sink the page's first take and keeps what follows it.
bool HandOver(IPageSink& sink, QByteArray& page) {
  // The page must hold at least one take. On failure it is left as it was.
  if (!sink.Take(page.constData(), IPageSink::kTakeSize)) return false;
  const qsizetype rest = page.size() - IPageSink::kTakeSize;
  char* data = page.data();
  // memmove, as the two ranges overlap when more than one take is left over.
  memmove(data, data + IPageSink::kTakeSize, static_cast<size_t>(rest));
  page.resize(rest);
  return true;
}

// What the first row of entry `i` shows; an entry past the media's own is
// shown as itself.
const SEntryMedia* MediaOf(const std::vector<SEntryMedia>& media, size_t i) {
  // Static, so the pointer returned outlives the call.
  static const SEntryMedia kOwn;
  return i < media.size() ? &media[i] : &kOwn;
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

CPageBuilder::~CPageBuilder() = default;

void CPageBuilder::HoldWindow() {
  // A window already in use stays, whether the caller's or one held before, so a second call opens
  // nothing.
  if (m_pWindow) return;
  m_heldWindow = OpenPageProgress(m_progress);
  UseWindow(m_heldWindow.get(), 0);
}

void CPageBuilder::ShareStatuses(const CFileList* whole, const SPageSettings& settings) {
  // The old prefetcher goes first, before the readers it was made with are replaced below.
  m_sharedStatuses.reset();
  m_nSharedFirst = 0;
  // Statuses are shared only if a detail or the facts need them, so UseFacts has to come before
  // this call; otherwise a build that needs them reads its own.
  if (!whole || whole->empty() || !(SRowChoices(settings).AnyDetail() || m_pFacts)) return;
  if (m_statusReaders) {
    m_sharedStatuses = std::make_unique<CStatusPrefetcher>(*m_statusReaders, *whole);
  } else {
    m_ownReaders = std::make_unique<CFileSystemStatusReaders>(m_fileSystem);
    m_sharedStatuses = std::make_unique<CStatusPrefetcher>(*m_ownReaders, *whole);
  }
}

void CPageBuilder::ReleaseWindow() {
  if (!m_heldWindow) return;
  // The builder lets go of the window before it is destroyed, so m_pWindow never points at a
  // closed one.
  UseWindow(nullptr, 0);
  m_heldWindow.reset();
}

QByteArray CPageBuilder::BuildPage(const CFileList& fileList, QByteArray savePath, QByteArray title, int linkStyle,
                                   int fileNameStyle, int bSize, int bCreateDay, int bRenewalDay) {
  // The braces fill the first seven members of SPageSettings in their declared order, so moving
  // one there changes what is passed here. The members after them keep their defaults.
  return BuildPage(fileList, savePath,
                   {QString(), linkStyle, QString::fromUtf8(title), fileNameStyle, bSize, bCreateDay, bRenewalDay});
}

QByteArray CPageBuilder::BuildPage(const CFileList& fileList, const QByteArray& savePath,
                                   const SPageSettings& settings) {
  QByteArray rest;
  if (!Build(fileList, savePath, settings, nullptr, 0, &rest)) return QByteArray();
  return rest;
}

bool CPageBuilder::BuildPages(const CFileList& fileList, const SPageSettings& settings, int perPage, IPageSet& pages) {
  // Build divides by the page size, so it is raised to at least 1.
  return Build(fileList, pages.PathOf(0), settings, &pages, std::max(perPage, 1), nullptr);
}

bool CPageBuilder::Build(const CFileList& fileList, const QByteArray& savePath, const SPageSettings& settings,
                         IPageSet* pages, int perPage, QByteArray* rest) {
  m_bCancelled = false;
  CPageEncoder encoder(m_codePage);
  const SRowChoices rows(settings);
  const bool bAbsolute = settings.m_nPath == 1;
  std::unique_ptr<IProgressWindow> ownWindow;
  IProgressWindow* progress = m_pWindow;
  if (!progress) {
    ownWindow = OpenPageProgress(m_progress);
    progress = ownWindow.get();
  }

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
  // Rounds up: 250 entries at 100 to a page make (250 + 99) / 100 = 3 pages. An empty list still
  // makes one.
  const int pageCount = pages ? static_cast<int>(std::max<qint64>(1, (count + perPage - 1) / perPage)) : 1;
  int pageIndex = 0;
  const auto appendNavigation = [&]() {
    if (pageCount < 2) return;
    // On the third page of 250 entries at 100 each, first is 200, so the links tell of entries 201
    // to 250.
    const qint64 first = static_cast<qint64>(pageIndex) * perPage;
    CPageNavigation::Append(*pages, pageIndex, pageCount, first + 1, std::min(count, first + perPage), count, bAbsolute,
                            encoder, &page);
  };
  CFolderLinkCache folderLinks(savePath);
  CFolderLinkCache mediaLinks(savePath);
  QByteArray pagePath = savePath;
  const auto startPage = [&]() {
    IPageSet::SPageStart start;
    if (!pages->StartPage(pageIndex, &start)) return false;
    // Each page brings its own sink, and both link caches must move to its path before any link is
    // made, as relative links depend on where the page stands.
    sink = start.m_pSink;
    folderLinks.SetPage(start.m_path);
    mediaLinks.SetPage(start.m_path);
    pagePath = start.m_path;
    AppendHead(title, start.m_headLines, encoder, page);
    appendNavigation();
    if (m_pDecor) m_pDecor->AppendTop(pageIndex, pagePath, encoder, &page);
    return true;
  };
  // Mirrors the top: the decor stands next to the tables and the page links outside it. The buffer
  // is emptied for the next page, whether or not this one was taken.
  const auto endPage = [&]() {
    if (m_pDecor) m_pDecor->AppendBottom(pageIndex, pagePath, encoder, &page);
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

  // A cancel while the media were made keeps the entries before the first
  // one not made, so the page names no file that is missing.
  const int firstPosition = m_pWindow ? m_nFirstPosition : 0;
  // By default m_nStopAfter is SIZE_MAX, which no list reaches, so the whole list is written.
  const bool bStopped = m_nStopAfter < fileList.size();
  if (bStopped) count = static_cast<qint64>(m_nStopAfter);
  CFileSystemStatusReaders oneByOne(m_fileSystem);
  IStatusReaderFactory& readers = m_statusReaders ? *m_statusReaders : oneByOne;
  std::unique_ptr<CStatusPrefetcher> ownStatuses;
  CStatusPrefetcher* statuses = m_sharedStatuses.get();
  // Shared statuses are numbered over the whole list: with a first of 300, this build's entry 5 is
  // number 305.
  const size_t statusFirst = statuses ? m_nSharedFirst : 0;
  if (!statuses && (rows.AnyDetail() || m_pFacts) && count > 0) {
    ownStatuses = std::make_unique<CStatusPrefetcher>(readers, fileList);
    statuses = ownStatuses.get();
  }
  // A page of a set opens at once: its load waits only for the pictures in
  // view, not for each of its hundreds of originals.
  CTableWriter tables(encoder, m_localTime, rows, page, mediaLinks, bAbsolute,
                      pageCount > 1 || (pages && m_bLazyPictures));

  for (qint64 i = 0; i < count; ++i) {
    const QByteArray entry = fileList.Shared(static_cast<size_t>(i));
    const QByteArray name = CPathTools::FileNameIn(entry);
    const EFileKind kind = KindOfPath(entry);
    // The second argument is the length of the path without the file name, so the cache can tell
    // the folder's part from the rest.
    const QByteArray& link = bAbsolute ? entry : folderLinks.LinkFor(entry, entry.size() - name.size());
    SFileStatus status;
    // Without a status the table and the facts get a null pointer, and the entry is still written.
    const bool haveStatus = statuses && statuses->Get(statusFirst + static_cast<size_t>(i), &status);
    const SEntryMedia* media = m_pMedia ? MediaOf(*m_pMedia, static_cast<size_t>(i)) : nullptr;
    tables.AppendTable({entry, name, link, kind, CellFormOf(kind, media), media}, haveStatus ? &status : nullptr);
    if (m_pFacts)
      m_pFacts->AddEntry({entry, entry.size() - name.size(), kind, haveStatus ? &status : nullptr, media});
    // A loop, as one table may fill more than one take. A page of 1050000 bytes hands over 1048576
    // and keeps 1424.
    while (sink && page.size() >= IPageSink::kTakeSize) {
      if (!HandOver(*sink, page)) return false;
    }
    // The last entry never starts a new page: 200 entries at 100 break once, after entry 100, and
    // the second page is closed after the loop.
    if (pages && (i + 1) % perPage == 0 && i + 1 < count) {
      if (!endPage()) return false;
      ++pageIndex;
      if (!startPage()) return false;
    }

    // The user has already cancelled, so neither the question nor the bar is wanted again.
    if (bStopped) continue;
    // Asked after the table is written, so a single page keeps this entry and still gets its foot,
    // while a set is given up without closing its page.
    if (StoppedByUser(*progress, m_messageBox)) {
      m_bCancelled = true;
      if (pages) return false;
      break;
    }
    // With the bar starting at 40, 100 tables built before and 400 in all, the hundredth table
    // here gives 40 + 60 * 200 / 400 = 70. The minimum keeps the bar from passing 100 when more
    // tables come than were announced.
    if (m_nProgressTotal > 0)
      progress->ShowProgress(firstPosition + static_cast<int>((100 - firstPosition) *
                                                              std::min(m_nProgressBefore + i + 1, m_nProgressTotal) /
                                                              m_nProgressTotal));
    else
      progress->ShowProgress(firstPosition + static_cast<int>((100 - firstPosition) * (i + 1) / count));
  }

  ownStatuses.reset();
  if (pages) {
    // The last page is closed here, and the build's own window stays open until that is done.
    const bool bTaken = endPage();
    ownWindow.reset();
    return bTaken;
  }
  AppendFoot(page);
  ownWindow.reset();
  *rest = std::move(page);
  return true;
}
