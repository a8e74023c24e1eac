#include "output/PageJob.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <memory>
#include <new>

#include "media/CompanionFolder.h"
#include "media/PageMedia.h"
#include "output/CreateFolders.h"
#include "output/PageSetFiles.h"
#include "output/PageWriter.h"
#include "output/ViewerFiles.h"
#include "page/AlbumPages.h"
#include "page/PageBuilder.h"
#include "page/PathTools.h"
#include "platform/MessageBox.h"
#include "platform/ProgressWindow.h"
#include "platform/StopSignals.h"
#include "platform/SystemTexts.h"

CPageJob::CPageJob(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress,
                   IMessageBox& messageBox, ECodePage codePage, IStatusReaderFactory* statusReaders,
                   const SMediaMakers& makers)
    : m_fileSystem(fileSystem),
      m_localTime(localTime),
      m_progress(progress),
      m_messageBox(messageBox),
      m_codePage(codePage),
      m_statusReaders(statusReaders),
      m_makers(makers) {}

namespace {

// Where the bar stands once the media are made: they take most of the time.
constexpr int kMediaPositions = 90;

// Runs the media steps for the list under `window`, the window the tables
// then fill, and hands the builder what each entry's first cell shows. A
// cancel keeps the entries before the first one not made, so a page names
// no file that is missing.
IEntryMedia::EEnd MakeMedia(CPageMedia& media, const CFileList& fileList, IProgressWindow& window,
                            IMessageBox& messageBox, CPageBuilder& builder) {
  builder.UseWindow(&window, kMediaPositions);
  const IEntryMedia::EEnd end = media.Make(fileList, window, kMediaPositions);
  if (end == IEntryMedia::EEnd::Cancelled) {
    ShowStopped(messageBox);
    builder.StopAfter(std::min(media.CompleteEntries(), fileList.size()));
  }
  builder.UseMedia(&media.Media());
  return end;
}

// A typed relative path is taken against the current folder: relative links
// are only right between full paths.
QByteArray FullSavePath(const QString& savePath) { return FullPathOf(QFile::encodeName(savePath)); }

// The user may not know which path the settings made of a relative one, so
// a page that cannot be written is named before the reason.
CPageWriter::EResult NamedFailure(const QByteArray& savePath, QString* reason) {
  if (reason && *reason != QLatin1String(kOutOfMemory))
    *reason = QFile::decodeName(savePath) + QStringLiteral(": ") + *reason;
  return CPageWriter::kNotWritten;
}

}  // namespace

SPageJobResult CPageJob::Run(const CFileList& fileList, const SPageSettings& settings) {
  QString reason;
  SPageJobResult result;
  // Exceptions stay inside the core. Running out of memory unwinds the page
  // text and the file being written, so the previous page stays and there is
  // room again to say what happened.
  try {
    result = BuildAndWrite(fileList, settings, &reason);
  } catch (const std::bad_alloc&) {
    result.m_status = CPageWriter::kNotWritten;
    reason = QString::fromLatin1(kOutOfMemory);
  }
  if (result.m_status == CPageWriter::kNotWritten) ShowWriteFailed(m_messageBox, reason);
  return result;
}

SPageJobResult CPageJob::BuildAndWrite(const CFileList& fileList, const SPageSettings& settings, QString* reason) {
  const QByteArray savePath = FullSavePath(settings.m_sPath);
  SPageJobResult result{CPageWriter::kNotWritten, savePath, false};
  m_pruneWarning.clear();
  CPageMedia media(savePath, settings, m_makers);
  media.SetWaitForFolder(m_bWaitForFolder);
  media.SetWaitWindows(&m_progress);
  std::unique_ptr<CViewerFiles> viewer;
  if (settings.m_bViewer == 1) viewer = std::make_unique<CViewerFiles>(savePath, settings, m_localTime, m_codePage);
  if (!CreateFolders(savePath, m_fileSystem, reason)) {
    result.m_status = NamedFailure(savePath, reason);
    return result;
  }
  // The file is open before the page is built, so the page goes into it as
  // it grows; it stays unseen until it is complete and put in place.
  CPageWriter writer(m_fileSystem, m_progress, m_messageBox);
  bool bCancelled = false;
  if (!writer.Open(savePath, reason, &bCancelled)) {
    result.m_status = bCancelled ? CPageWriter::kCancelled : NamedFailure(savePath, reason);
    return result;
  }
  // A device or a pipe has no folder beside it for the other pages, nor
  // for the facts of the entries.
  if (!writer.IsRegularFile()) media.KeepNoFacts();
  const int perPage = writer.IsRegularFile() ? PerPageOf(settings) : 0;
  const bool bAlbums = writer.IsRegularFile() && settings.m_bAlbums == 1;
  if (perPage > 0 || bAlbums) {
    result.m_status = WritePages(fileList, settings, perPage, bAlbums, savePath, writer, media, viewer.get(), reason,
                                 &result.m_bRegularFile);
  } else {
    const QByteArray rest = Build(fileList, savePath, settings, media.IsOn() ? &media : nullptr, viewer.get(),
                                  writer.TakesAhead() ? &writer : nullptr);
    if (media.Failed()) {
      if (reason) *reason = media.Failure();
      return result;
    }
    // The files the page names are on the disk before it is.
    if (viewer && !rest.isEmpty() && !viewer->WriteFor(media, reason)) return result;
    if ((media.IsOn() || viewer) && !media.Finish(reason)) return result;
    result.m_status = writer.Finish(rest, reason, &result.m_bRegularFile);
  }
  if (result.m_status == CPageWriter::kNotWritten) NamedFailure(savePath, reason);
  // The page stands: a stop from here on ends a job that is done.
  const CStopSignalsDone done;
  if (result.Written()) CStopSignals::SetDone(true);
  // Only the page in place may let the previous page's files go. A device
  // or a pipe has no folder beside it.
  if (result.Written() && (result.m_bRegularFile || media.IsOn())) {
    media.Prune(m_progress);
    m_pruneWarning = media.PruneWarning();
  }
  return result;
}

namespace {

// The window a set's builds share: a build again after one that found the
// standing set changed moves the bar on only past where the first left it.
class CForwardWindow : public IProgressWindow {
 public:
  explicit CForwardWindow(IProgressWindow& window) : m_window(window) {}
  bool OpenWindow() override { return true; }
  void SetBarRange(int low, int high) override { m_window.SetBarRange(low, high); }
  void ShowStatus(const QString& text) override { m_window.ShowStatus(text); }
  void ShowProgress(int position) override {
    if (position < m_nShown) return;
    m_nShown = position;
    m_window.ShowProgress(position);
  }
  bool PollCancel() override { return m_window.PollCancel(); }
  void ShowWait(const QString& status, const QString& line) override { m_window.ShowWait(status, line); }

 private:
  IProgressWindow& m_window;
  int m_nShown = -1;
};

// The generation of the set the page's list names, the latest where it
// names more than one; 0 for none.
qint64 ListedGeneration(const std::set<QByteArray>& listed, const QByteArray& savePath) {
  const QByteArray set = CCompanionFolder::SetOf(savePath);
  const QByteArray albumSet = CCompanionFolder::AlbumSetOf(savePath);
  qint64 generation = 0;
  for (const QByteArray& name : listed) {
    CCompanionFolder::SPageName parts;
    if ((CCompanionFolder::ParsePageName(name, &parts) && parts.m_set == set) ||
        (CCompanionFolder::ParseAlbumPageName(name, nullptr, nullptr, &parts) && parts.m_set == albumSet))
      generation = std::max(generation, parts.m_generation);
  }
  return generation;
}

}  // namespace

CPageWriter::EResult CPageJob::WritePages(const CFileList& fileList, const SPageSettings& settings, int perPage,
                                          bool bAlbums, const QByteArray& savePath, CPageWriter& writer, CPageMedia& media,
                                          CViewerFiles* viewer, QString* reason, bool* bRegularFile) {
  std::unique_ptr<IProgressWindow> window = OpenPageProgress(m_progress);
  int firstPosition = 0;
  if (media.IsOn() && !fileList.empty()) {
    firstPosition = kMediaPositions;
    switch (media.Make(fileList, *window, kMediaPositions)) {
      case IEntryMedia::EEnd::Failed:
        if (reason) *reason = media.Failure();
        return CPageWriter::kNotWritten;
      case IEntryMedia::EEnd::Cancelled:
        // A set is put in place whole or not at all.
        ShowStopped(m_messageBox);
        return CPageWriter::kCancelled;
      case IEntryMedia::EEnd::Done:
        break;
    }
  }
  CForwardWindow shared(*window);
  // Builds the set into `pages`: false as the builder, with `bCancelled`.
  const auto build = [&](CPageSetFiles& pages, bool* bCancelled) {
    CPageBuilder builder(m_fileSystem, m_localTime, m_progress, m_messageBox, m_codePage, m_statusReaders);
    builder.UseWindow(&shared, firstPosition);
    if (media.IsOn() && !fileList.empty()) builder.UseMedia(&media.Media());
    if (viewer) builder.UseFacts(&viewer->Data());
    bool bBuilt;
    if (bAlbums) {
      CAlbumPages albums(builder, fileList, media.IsOn() && !fileList.empty() ? &media.Media() : nullptr, settings,
                         perPage);
      bBuilt = albums.Build(pages);
    } else {
      bBuilt = builder.BuildPages(fileList, settings, perPage, pages);
    }
    *bCancelled = builder.WasCancelled();
    return bBuilt;
  };

  // A run with nothing changed builds the set standing, names and all: it
  // is built under those names first and held against it, and where every
  // byte is the same nothing is written. Only a set whose page's list names
  // it is tried, and any difference builds the set anew.
  bool bCancelled = false;
  struct stat status;
  const QByteArray folderPath = CCompanionFolder::FolderFor(savePath);
  if (lstat(savePath.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
      lstat(folderPath.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
    QString failure;
    const std::set<QByteArray> listed =
        media.PrepareFolder(&failure) ? media.Folder().OwnUses() : std::set<QByteArray>();
    const qint64 generation = ListedGeneration(listed, savePath);
    const QByteArray dataName = viewer ? viewer->DataNameIn(listed) : QByteArray();
    if (generation > 0 && (!viewer || !dataName.isEmpty())) {
      if (viewer) viewer->Restart(dataName);
      CPageSetFiles standing(savePath, writer, media, viewer);
      standing.HoldAgainst(generation);
      const bool bBuilt = build(standing, &bCancelled);
      std::set<QByteArray> names = standing.Names();
      if (!bBuilt && bCancelled) return CPageWriter::kCancelled;
      if (bBuilt && standing.SameAsStanding() && (!viewer || viewer->IsStanding(media.Folder(), &names))) {
        media.KeepAlso(names);
        if (!media.Finish(reason)) return CPageWriter::kNotWritten;
        // The page stands as it is; the one opened for it is let go unseen.
        if (bRegularFile) *bRegularFile = true;
        return CPageWriter::kWritten;
      }
      if (viewer) viewer->Restart();
    }
  }

  CPageSetFiles pages(savePath, writer, media, viewer);
  const bool bBuilt = build(pages, &bCancelled);
  window.reset();
  if (!bBuilt) {
    if (bCancelled) return CPageWriter::kCancelled;
    // A page's failure, the first page's, or the media's.
    const QString failure = pages.Reason();
    if (!failure.isEmpty()) {
      if (reason) *reason = failure;
    } else if (!writer.TakeFailed(reason) && media.Failed() && reason) {
      *reason = media.Failure();
    }
    return CPageWriter::kNotWritten;
  }
  if (!pages.CanPublish(reason)) return CPageWriter::kNotWritten;
  if (viewer && !viewer->WriteFor(media, reason)) return CPageWriter::kNotWritten;
  const std::set<QByteArray> names = pages.Names();
  media.KeepAlso(names);
  if ((media.IsOn() || viewer || !names.empty()) && !media.Finish(reason)) return CPageWriter::kNotWritten;
  // Once the first page is named nothing may stop the set half in place.
  const CStopSignalHold hold;
  if (!pages.Publish(reason)) return CPageWriter::kNotWritten;
  const CPageWriter::EResult written = writer.Finish(pages.FirstRest(), reason, bRegularFile);
  // A stop that came while the set was put in place finds it whole.
  if (written == CPageWriter::kWritten) CStopSignals::SetDone(true);
  return written;
}

QByteArray CPageJob::BuildPage(const CFileList& fileList, const SPageSettings& settings) {
  return Build(fileList, FullSavePath(settings.m_sPath), settings, nullptr, nullptr, nullptr);
}

CPageWriter::EResult CPageJob::WritePage(const QByteArray& savePath, const QByteArray& text, QString* reason) {
  return Write(FullPathOf(savePath), text, reason, nullptr);
}

QByteArray CPageJob::Build(const CFileList& fileList, const QByteArray& savePath, const SPageSettings& settings,
                           CPageMedia* media, CViewerFiles* viewer, IPageSink* sink) {
  CPageBuilder builder(m_fileSystem, m_localTime, m_progress, m_messageBox, m_codePage, m_statusReaders);
  std::unique_ptr<IProgressWindow> window;
  if (media && !fileList.empty()) {
    window = OpenPageProgress(m_progress);
    if (MakeMedia(*media, fileList, *window, m_messageBox, builder) == IEntryMedia::EEnd::Failed) return QByteArray();
  }
  if (viewer) {
    viewer->Data().StartPage(savePath);
    builder.UseHeadLines(viewer->HeadLines(savePath));
    builder.UseFacts(&viewer->Data());
  }
  builder.UseSink(sink);
  return builder.BuildPage(fileList, savePath, settings);
}

CPageWriter::EResult CPageJob::Write(const QByteArray& savePath, const QByteArray& text, QString* reason,
                                     bool* bRegularFile) {
  CPageWriter writer(m_fileSystem, m_progress, m_messageBox);
  return writer.WritePage(savePath, text, reason, bRegularFile);
}

bool CPageJob::OfferToOpen() {
  const int answer = m_messageBox.Show(QString::fromUtf8(SystemTexts::kPageCreatedOpen),
                                       QString::fromUtf8(SystemTexts::kCaptionNotice), EMessageButtons::YesNo);
  return answer == kResultYes;
}
