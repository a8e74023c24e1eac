#pragma once

#include <QByteArray>
#include <QString>
#include <set>
#include <vector>

#include "media/ParallelRun.h"
#include "media/ThumbnailMaker.h"

class CCompanionFolder;
class IProgressWindow;

struct SThumbnailOutcome {
  // Made also for a thumbnail found from an earlier run.
  EThumbnail m_result = EThumbnail::Undecodable;
  int m_nWidth = 0;
  int m_nHeight = 0;
  QByteArray m_name;  // the thumbnail's file in the companion folder, when Made
  // The view copy of a picture browsers cannot show, beside its thumbnail.
  QByteArray m_viewName;
  bool m_bReused = false;
  // False for a source that a cancel or a failure kept from being reached.
  bool m_bFinished = false;
};

// Makes the thumbnails of a list of pictures on one worker thread per core,
// each holding one picture at a time, while the calling thread keeps the
// progress window alive and watches for Cancel. A thumbnail of an unchanged
// source is found by its name and neither decoded nor written again.
class CThumbnailBatch {
 public:
  using EEnd = CParallelRun::EEnd;

  // threads 0 means one per core.
  CThumbnailBatch(IThumbnailMaker& maker, CCompanionFolder& folder, int box, int threads = 0);

  // Makes or finds a thumbnail for every source, in a folder the caller has
  // prepared and listed: `listed` holds its derived names. The bar moves
  // from firstPosition to lastPosition as pictures finish. On Cancel or on
  // the first failed write the workers stop after the picture each has in
  // hand; the thumbnails published until then stay.
  EEnd Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed, IProgressWindow& progress,
           int firstPosition, int lastPosition);

  // One for each source, in the list's order; after a cancel or a failure
  // too, with the sources not reached left unfinished.
  const std::vector<SThumbnailOutcome>& Outcomes() const { return m_outcomes; }
  // The names the page uses, for the prune once it is in place.
  std::set<QByteArray> UsedNames() const;
  // For Failed: the system's reason why a thumbnail could not be written
  // into the folder, or a picture not decoded, after the folder's or the
  // picture's name.
  const QString& FailureReason() const { return m_failureReason; }

  // What a thumbnail's name is made from besides its source, for this box.
  static QByteArray Variant(int box);
  static constexpr const char* kSuffix = "jpg";
  static constexpr const char* kViewSuffix = "view.jpg";

 private:
  IThumbnailMaker& m_maker;
  CCompanionFolder& m_folder;
  int m_nBox;
  int m_nThreads;
  std::vector<SThumbnailOutcome> m_outcomes;
  QString m_failureReason;
};
