#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "page/EntryMedia.h"
#include "page/FileKind.h"
#include "page/FileList.h"
#include "page/PageSettings.h"
#include "platform/CodePage.h"

class IEntryFacts;
class IProgressWindow;
class IPageDecor;
class IPageSet;
class IPageSink;
class IFileSystem;
class ILocalTime;
class IMessageBox;
class IProgressFactory;
class IStatusReaderFactory;
class CStatusPrefetcher;

// Builds the page text from the file list, in the page's code page.
class CPageBuilder {
 public:
  // Without `statusReaders` the statuses are asked of `fileSystem`, one by one.
  CPageBuilder(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress,
               IMessageBox& messageBox, ECodePage codePage, IStatusReaderFactory* statusReaders = nullptr);
  ~CPageBuilder();

  // Has entry i's first cell show `media[i]`, made before the build. Null,
  // the default, shows every entry's own file.
  void UseMedia(const std::vector<SEntryMedia>* media) { m_pMedia = media; }
  // Builds under `window`, already open, whose bar the tables move on from
  // `firstPosition`. Null, the default, has the build open its own.
  void UseWindow(IProgressWindow* window, int firstPosition) {
    m_pWindow = window;
    m_nFirstPosition = firstPosition;
  }
  // Without a window to build under, opens the builder's own for the builds
  // to come, so that a run of builds shows one window; ReleaseWindow closes
  // it again.
  void HoldWindow();
  void ReleaseWindow();
  // After the user's cancel while the media were made: only the first
  // `entries` are written, and Cancel is not asked again.
  void StopAfter(size_t entries) { m_nStopAfter = entries; }
  // Lines that go into the head after the program's own META line, in the
  // page's code page, each with its CR LF.
  void UseHeadLines(const QByteArray& lines) { m_headLines = lines; }
  // Hands `facts` every entry whose table is written, with its status read
  // whatever details the page shows. Null, the default, hands nothing.
  void UseFacts(IEntryFacts* facts) { m_pFacts = facts; }
  // Hands the page's leading bytes to `sink` as the page grows, so the page
  // returned is only what follows them. Null, the default, returns it whole.
  void UseSink(IPageSink* sink) { m_pSink = sink; }

  // Has every page of a set BuildPages builds show `decor` at its top and
  // bottom. Null, the default, shows nothing more.
  void UseDecor(IPageDecor* decor) { m_pDecor = decor; }
  // The builds to come show the entries of `whole` a range at a time, in
  // its order: their statuses are read ahead over all of it at once, each
  // build taking its own from `first` on (SetStatusesFirst). Null, the
  // default, reads each build's own.
  void ShareStatuses(const CFileList* whole, const SPageSettings& settings);
  void SetStatusesFirst(size_t first) { m_nSharedFirst = first; }
  // Has the pictures of every page of a set load as they come into view,
  // as they do on a set of more than one page.
  void UseLazyPictures(bool bLazy) { m_bLazyPictures = bLazy; }
  // The tables of the next builds are `total` in all, of which `before`
  // were built already, so the bar moves on over all of them. Without it
  // each build fills the bar.
  void UseProgressSpan(qint64 before, qint64 total) {
    m_nProgressBefore = before;
    m_nProgressTotal = total;
  }

  // The page at `savePath`, a full path; the settings' own path is not read.
  // Always returns a whole page, head and foot included, also after a cancel;
  // an empty text only when the media or the sink failed, and then no page
  // may be written.
  QByteArray BuildPage(const CFileList& fileList, const QByteArray& savePath, const SPageSettings& settings);
  // The same with the settings one by one; the title is UTF-8 bytes.
  QByteArray BuildPage(const CFileList& fileList, QByteArray savePath, QByteArray title, int linkStyle,
                       int fileNameStyle, int bSize, int bCreateDay, int bRenewalDay);

  // The pages of the entries cut into pages of `perPage`, each handed to
  // `pages`, which gives every page its path, head lines and sink; the
  // builder's own head lines and sink are not used. With more than one page
  // each holds the links to the others at its top and bottom, and its
  // pictures load as they come into view. False when
  // `pages` stopped the build, the media failed, or the build was
  // cancelled, which WasCancelled then tells.
  bool BuildPages(const CFileList& fileList, const SPageSettings& settings, int perPage, IPageSet& pages);
  // Whether the last build ended early by the user's cancel.
  bool WasCancelled() const { return m_bCancelled; }

 private:
  // BuildPage with `pages` null, as one page whose rest goes to `rest`.
  bool Build(const CFileList& fileList, const QByteArray& savePath, const SPageSettings& settings, IPageSet* pages,
             int perPage, QByteArray* rest);

  IFileSystem& m_fileSystem;
  const ILocalTime& m_localTime;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
  ECodePage m_codePage;
  IStatusReaderFactory* m_statusReaders;
  const std::vector<SEntryMedia>* m_pMedia = nullptr;
  IProgressWindow* m_pWindow = nullptr;
  std::unique_ptr<IProgressWindow> m_heldWindow;
  int m_nFirstPosition = 0;
  size_t m_nStopAfter = SIZE_MAX;
  IEntryFacts* m_pFacts = nullptr;
  QByteArray m_headLines;
  IPageSink* m_pSink = nullptr;
  IPageDecor* m_pDecor = nullptr;
  bool m_bLazyPictures = false;
  std::unique_ptr<IStatusReaderFactory> m_ownReaders;
  std::unique_ptr<CStatusPrefetcher> m_sharedStatuses;
  size_t m_nSharedFirst = 0;
  qint64 m_nProgressBefore = 0;
  qint64 m_nProgressTotal = 0;
  bool m_bCancelled = false;
};
