/*
 * Runs a thumbnail batch over the image files and translates its outcomes into the media records
 * that entries are shown from. The batch lives for one call of Run, so nothing but the settings is
 * kept between calls.
 */
#include "media/ThumbnailStep.h"

#include "media/CompanionFolder.h"
#include "media/ThumbnailBatch.h"

// A thread count of 0 is passed on as it is; the batch turns it into one per core.
CThumbnailStep::CThumbnailStep(IThumbnailMaker& maker, CCompanionFolder& folder, int box, int threads)
    : m_maker(maker), m_folder(folder), m_nBox(box), m_nThreads(threads) {}

bool CThumbnailStep::Handles(EFileKind kind) const { return kind == EFileKind::Image; }

IEntryMedia::EEnd CThumbnailStep::Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                                      IProgressWindow& progress, int firstPosition, int lastPosition,
                                      std::vector<SMadeMedia>* made, QString* reason) {
  CThumbnailBatch batch(m_maker, m_folder, m_nBox, m_nThreads);
  const CThumbnailBatch::EEnd end = batch.Run(sources, listed, progress, firstPosition, lastPosition);
  made->assign(sources.size(), SMadeMedia());
  const std::vector<SThumbnailOutcome>& outcomes = batch.Outcomes();
  // Both lists follow the order of the sources, so the index alone pairs an outcome with its
  // result.
  for (size_t i = 0; i < outcomes.size() && i < made->size(); ++i) {
    const SThumbnailOutcome& outcome = outcomes[i];
    SMadeMedia& result = (*made)[i];
    // Copied before the skip below, so a picture that cannot be decoded still counts as finished,
    // only without media.
    result.m_bFinished = outcome.m_bFinished;
    if (outcome.m_result != EThumbnail::Made && outcome.m_result != EThumbnail::InsideBox) continue;
    result.m_media.m_form = EMediaForm::SizedPicture;
    result.m_media.m_nWidth = outcome.m_nWidth;
    result.m_media.m_nHeight = outcome.m_nHeight;
    // InsideBox has a size but no file: a 200x100 picture in a box of 320 gets 200 and 100 with
    // the path left unset.
    if (outcome.m_result == EThumbnail::Made) {
      result.m_media.m_path = m_folder.PathOf(outcome.m_name);
      result.m_name = outcome.m_name;
      if (!outcome.m_viewName.isEmpty()) {
        result.m_media.m_view = m_folder.PathOf(outcome.m_viewName);
        result.m_secondName = outcome.m_viewName;
      }
    }
  }
  return StepEnd(end, batch.FailureReason(), reason);
}
