#pragma once

#include "media/MediaStep.h"
#include "media/PlayableMaker.h"

class CCompanionFolder;
class INewFileFolder;

// Sound and video with players: each file as it is where browsers play it,
// otherwise a copy made by the playable maker, on one worker per core. A
// copy of an unchanged source is found by its name and not made again; a
// file that cannot be converted keeps its plain cell.
class CPlayerStep : public IMediaStep {
 public:
  // `box` is the square a video player fits. threads 0 means one per core.
  CPlayerStep(IPlayableMaker& maker, CCompanionFolder& folder, int box, int threads = 0);
  // The maker's files go through `files`, which stands for `folder`.
  CPlayerStep(IPlayableMaker& maker, CCompanionFolder& folder, INewFileFolder& files, int box, int threads = 0);

  bool Handles(EFileKind kind) const override;
  IEntryMedia::EEnd Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                        IProgressWindow& progress, int firstPosition, int lastPosition, std::vector<SMadeMedia>* made,
                        QString* reason) override;

  // What a copy's name is made from besides its source. A sound's does not
  // depend on the box, so a new box keeps its copy.
  static QByteArray Variant(EPlayableKind kind, int box);

 private:
  IPlayableMaker& m_maker;
  CCompanionFolder& m_folder;
  INewFileFolder& m_files;
  int m_nBox;
  int m_nThreads;
};
