#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "page/EntryMedia.h"
#include "page/PageBuilder.h"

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
  // from firstPosition to lastPosition. After Failed, `reason` names what
  // could not be written and why.
  virtual IEntryMedia::EEnd Run(const std::vector<QByteArray>& sources, IProgressWindow& progress, int firstPosition,
                                int lastPosition, std::vector<SMadeMedia>* made, QString* reason) = 0;
};
