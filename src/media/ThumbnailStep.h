#pragma once

#include "media/MediaStep.h"

class CCompanionFolder;
class IThumbnailMaker;

// Pictures as thumbnails that fit a box, made by the thumbnail batch. A
// picture already inside the box is shown as it is, at its own size; one
// that cannot be decoded keeps its plain cell.
class CThumbnailStep : public IMediaStep {
 public:
  // threads 0 means one per core.
  CThumbnailStep(IThumbnailMaker& maker, CCompanionFolder& folder, int box, int threads = 0);

  bool Handles(EFileKind kind) const override;
  IEntryMedia::EEnd Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                        IProgressWindow& progress, int firstPosition, int lastPosition, std::vector<SMadeMedia>* made,
                        QString* reason) override;

 private:
  IThumbnailMaker& m_maker;
  CCompanionFolder& m_folder;
  int m_nBox;
  int m_nThreads;
};
