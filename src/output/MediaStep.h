#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "output/CompanionFolder.h"
#include "output/ParallelRun.h"
#include "page/EntryMedia.h"
#include "page/FileKind.h"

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

// How a step's run on the workers ended. After Failed, `reason` takes
// `failure` said of the folder: the page is not what failed.
inline IEntryMedia::EEnd StepEnd(CParallelRun::EEnd end, const CCompanionFolder& folder, const QString& failure,
                                 QString* reason) {
  switch (end) {
    case CParallelRun::EEnd::Done:
      return IEntryMedia::EEnd::Done;
    case CParallelRun::EEnd::Cancelled:
      return IEntryMedia::EEnd::Cancelled;
    case CParallelRun::EEnd::Failed:
      break;
  }
  if (reason) *reason = folder.ReasonAt(failure);
  return IEntryMedia::EEnd::Failed;
}
