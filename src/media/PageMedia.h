#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <set>
#include <vector>

#include "media/CompanionFolder.h"
#include "media/FactsStep.h"
#include "media/MediaMakers.h"
#include "media/MediaStep.h"
#include "page/EntryMedia.h"

class IProgressFactory;
struct SPageSettings;

// The files a page job makes beside its page, in the page's companion
// folder, one step for each kind of file the settings ask for. The job keeps
// the folder's order around the page:
//   1. the builder has Make run under its progress window;
//   2. unless Make failed, Finish puts the files on the disk, or says why
//      the page must not be written;
//   3. the page is put in place;
//   4. only then Prune removes what neither the new page nor this run's
//      work uses.
// A job stopped before step 4 removes nothing, so the previous page keeps
// every file it names. From Make to the end of Prune the job holds the
// folder, and another job for a page of the same folder waits.
class CPageMedia : public IEntryMedia {
 public:
  // `savePath` is the page's full path. threads 0 means one per core.
  CPageMedia(const QByteArray& savePath, const SPageSettings& settings, const SMediaMakers& makers, int threads = 0);

  // True when the settings ask for some file or fact and its maker is at
  // hand.
  bool IsOn() const { return !m_steps.empty() || m_pFactsReader; }
  // For a page with no folder beside it, as one written into a device: the
  // facts are read and not kept. Before Make.
  void KeepNoFacts() { m_bKeepFacts = false; }

  EEnd Make(const CFileList& fileList, IProgressWindow& progress, int lastPosition) override;
  size_t CompleteEntries() const override { return m_complete; }
  const SEntryMedia& MediaOf(size_t entry) const override;
  // What each entry of the list last made shows, in the list's order.
  const std::vector<SEntryMedia>& Media() const { return m_media; }

  // True when Make failed; Failure() says why, on one line. A cancel is no
  // failure.
  bool Failed() const { return m_end == EEnd::Failed; }
  const QString& Failure() const { return m_reason; }
  // Puts the folder's list on the disk. False, with the reason on one line,
  // when it could not be; a failed Make is never put there.
  bool Finish(QString* reason);
  // Once the page is in place; a page that uses no file in the folder drops
  // its list there. A window opens from `progress` only to wait for another
  // run.
  void Prune(IProgressFactory& progress);
  // What kept Prune from its work, as one line; the page is written all the
  // same.
  const QString& PruneWarning() const { return m_warning; }
  // Without it, a folder another run is using fails the job at once.
  void SetWaitForFolder(bool bWait) { m_bWait = bWait; }
  // Where PrepareFolder opens a window to wait in; without one it waits
  // unseen.
  void SetWaitWindows(IProgressFactory* factory) { m_pWaitWindows = factory; }

  // For files the page names in the folder besides the steps' own, made
  // after Make and before Finish: PrepareFolder makes the folder ready
  // where no step did (the run then holds it as for a step), and the names
  // given to KeepAlso are recorded and kept as the steps' files are.
  bool PrepareFolder(QString* reason);
  CCompanionFolder& Folder() { return m_folder; }
  void KeepAlso(const std::set<QByteArray>& names);

 private:
  CCompanionFolder m_folder;
  int m_nThreads;
  std::vector<std::unique_ptr<IMediaStep>> m_steps;
  // Facts are read apart from the steps, for every entry, alongside whatever
  // another step makes for it; null when none are asked for.
  IFactsReader* m_pFactsReader = nullptr;
  SFactsWanted m_wanted;
  bool m_bKeepFacts = true;
  std::vector<SEntryMedia> m_media;
  // Every file made or found, also for entries after a cancel: they stand
  // for their sources as they are, and the next run takes them up.
  std::set<QByteArray> m_kept;
  size_t m_complete = 0;
  bool m_bFolderUsed = false;
  bool m_bWait = true;
  IProgressFactory* m_pWaitWindows = nullptr;
  EEnd m_end = EEnd::Done;
  QString m_reason;
  QString m_warning;
};
