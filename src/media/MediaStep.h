#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstddef>
#include <vector>

#include "media/CompanionFolder.h"
#include "media/ParallelRun.h"
#include "page/EntryMedia.h"
#include "page/FileKind.h"
#include "page/FileList.h"

class IProgressWindow;

// Files made for a page's entries before its tables are written: the page
// job has them made under the building's progress window, then hands the
// builder what each entry shows.
class IEntryMedia {
 public:
  enum class EEnd { Done, Cancelled, Failed };

  virtual ~IEntryMedia() = default;
  // Makes or finds the files for the list, moving the bar from 0 to
  // `lastPosition` and watching for Cancel. After Failed the page must not
  // be written.
  virtual EEnd Make(const CFileList& fileList, IProgressWindow& progress, int lastPosition) = 0;
  // How many entries from the list's start have all their files: the whole
  // list after Done, fewer after Cancelled.
  virtual size_t CompleteEntries() const = 0;
  virtual const SEntryMedia& MediaOf(size_t entry) const = 0;
};

// What one step made or found for one source.
struct SMadeMedia {
  // False for a source that a cancel or a failure kept from being reached.
  bool m_bFinished = false;
  SEntryMedia m_media;
  // The file's name in the companion folder, kept from the prune; empty when
  // the step wrote none there.
  QByteArray m_name;
  // A second such file, as a video's poster beside its copy.
  QByteArray m_secondName;
};

// One kind of file a page job makes into the companion folder for the
// entries of some kinds, such as thumbnails of pictures. Each step keeps to
// the folder's order: new files published, nothing removed.
class IMediaStep {
 public:
  virtual ~IMediaStep() = default;
  virtual bool Handles(EFileKind kind) const = 0;
  // Fills `made` with one result for each source, in order, moving the bar
  // from firstPosition to lastPosition. The folder is prepared, and
  // `listed` holds the derived names it had then, listed once for every
  // step. After Failed, `reason` names what could not be written and why.
  virtual IEntryMedia::EEnd Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                                IProgressWindow& progress, int firstPosition, int lastPosition,
                                std::vector<SMadeMedia>* made, QString* reason) = 0;
};

// Why a source could not be made for a reason that is the system's, such as
// a process out of descriptors: the source named, then the reason.
inline QString SourceFailure(const QByteArray& source, const QString& reason) {
  return QFile::decodeName(source) + QStringLiteral(": ") + reason;
}

// How a step's run on the workers ended. After Failed, `reason` takes
// `failure`, which names the folder or the source it concerns: the page is
// not what failed.
inline IEntryMedia::EEnd StepEnd(CParallelRun::EEnd end, const QString& failure, QString* reason) {
  switch (end) {
    case CParallelRun::EEnd::Done:
      return IEntryMedia::EEnd::Done;
    case CParallelRun::EEnd::Cancelled:
      return IEntryMedia::EEnd::Cancelled;
    case CParallelRun::EEnd::Failed:
      break;
  }
  if (reason) *reason = failure;
  return IEntryMedia::EEnd::Failed;
}
