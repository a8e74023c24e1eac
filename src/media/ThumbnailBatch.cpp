/*
 * Turns a list of picture paths into thumbnails in the companion folder, on several threads, and
 * records one outcome per source. Run indexes the folder's listing by key; each worker then
 * derives its source's key from the path and stamp, and either reuses the files under that key or
 * has the maker write new ones and publishes them. Workers only read the index and write to their
 * own slot of the outcomes, so they take no lock here. UsedNames reads those outcomes once Run has
 * returned.
 */
#include "media/ThumbnailBatch.h"

#include <QHash>
#include <QThread>
#include <atomic>
#include <optional>

#include "media/CompanionFolder.h"
#include "media/ContentSignature.h"
#include "media/FileMessages.h"
#include "media/MediaRunner.h"
#include "media/MediaStep.h"
#include "platform/FileDescriptor.h"
#include "platform/ResourceShortage.h"
#include "platform/SourceFile.h"

CThumbnailBatch::CThumbnailBatch(IThumbnailMaker& maker, CCompanionFolder& folder, int box, int threads)
    : m_maker(maker), m_folder(folder), m_nBox(box), m_nThreads(threads > 0 ? threads : QThread::idealThreadCount()) {}

// The text is part of what each key hashes, so another box or another wording here gives new keys:
// no earlier thumbnail is found and all are made again.
QByteArray CThumbnailBatch::Variant(int box) { return "thumbnail " + QByteArray::number(box); }

// Sources without a file add nothing, and the set merges repeats. After a cancel the sources not
// reached are absent, so a prune with this set could remove their earlier files.
std::set<QByteArray> CThumbnailBatch::UsedNames() const {
  std::set<QByteArray> names;
  for (const SThumbnailOutcome& outcome : m_outcomes) {
    if (!outcome.m_name.isEmpty()) names.insert(outcome.m_name);
    if (!outcome.m_viewName.isEmpty()) names.insert(outcome.m_viewName);
  }
  return names;
}

CThumbnailBatch::EEnd CThumbnailBatch::Run(const std::vector<QByteArray>& sources,
                                           const std::vector<QByteArray>& listed, IProgressWindow& progress,
                                           int firstPosition, int lastPosition) {
  // Sized before the workers start and not resized while they run, since each holds a reference
  // into it.
  m_outcomes.assign(sources.size(), SThumbnailOutcome());
  m_failureReason.clear();
  if (sources.empty()) return EEnd::Done;

  // A list may name a picture twice; it is made once. The folder's listing
  // tells every thumbnail that exists and its size.
  const CMediaRunner runner(sources);
  // A picture browsers cannot show has its view copy beside it.
  struct SFound {
    QByteArray m_name;
    int m_nWidth = 0;
    int m_nHeight = 0;
    QByteArray m_view;
  };
  const QHash<QByteArray, SFound> existing =
      CMediaRunner::FoundByKey<SFound>(listed, [](const SDerivedName& parts, const QByteArray& name, SFound& found) {
        if (parts.m_nWidth <= 0) return false;
        // Both files of a picture share one key and fill one entry, whichever the listing names
        // first.
        if (parts.m_suffix == kViewSuffix) {
          found.m_view = name;
          return true;
        }
        if (parts.m_suffix != kSuffix) return false;
        found.m_name = name;
        found.m_nWidth = parts.m_nWidth;
        found.m_nHeight = parts.m_nHeight;
        return true;
      });

  const QByteArray variant = Variant(m_nBox);
  // False only when the folder could not take the thumbnail.
  auto makeOne = [&](size_t index, const std::atomic<bool>& bStop, QString* failure) {
    const QByteArray& source = sources[index];
    SThumbnailOutcome& outcome = m_outcomes[index];
    outcome.m_bFinished = true;
    SSourceStamp stamp;
    // A source without a stamp stays Undecodable but finished, and true lets the run go on to the
    // next.
    if (!CCompanionFolder::ReadStamp(source, &stamp)) return true;
    const QByteArray key = CCompanionFolder::DerivedKey(variant, source, stamp);
    const auto found = existing.constFind(key);
    // An entry may hold a view copy alone, when its thumbnail failed to publish after it; that
    // counts as not found and both are made again.
    const bool bFound = found != existing.constEnd() && !found->m_name.isEmpty();
    auto reuse = [&] {
      outcome.m_result = EThumbnail::Made;
      outcome.m_nWidth = found->m_nWidth;
      outcome.m_nHeight = found->m_nHeight;
      outcome.m_name = found->m_name;
      outcome.m_viewName = found->m_view;
      outcome.m_bReused = true;
      return true;
    };
    // A view copy shows the pair is complete, so the source need not even be opened. A thumbnail
    // alone must wait until the first bytes tell whether a copy is due.
    if (bFound && !found->m_view.isEmpty()) return reuse();
    QString reason;
    const CFileDescriptor file(OpenSourceFile(source, &reason));
    if (!file.IsOpen()) {
      // A missing or unreadable source concerns that picture alone. A shortage would hit the next
      // ones too, so it ends the run.
      if (!IsResourceShortage(errno)) return true;
      *failure = SourceFailure(source, reason);
      return false;
    }
    // What is no picture by its first bytes never reaches a decoder; one
    // browsers cannot show needs its view copy besides its thumbnail.
    const EContent content = CContentSignature::Of(CContentSignature::ReadHead(file.Get()));
    if (!CContentSignature::IsPicture(content)) return true;
    const bool bCopy = CContentSignature::NeedsViewCopy(content);
    if (bFound && !bCopy) return reuse();
    // The size is known only after decoding, so this name carries none; the final one, such as
    // KEY_320x240.jpg, is given at Publish.
    CNewFile thumbnail(m_folder, CCompanionFolder::DerivedName(key, kSuffix));
    std::optional<CNewFile> copy;
    if (bCopy) copy.emplace(m_folder, CCompanionFolder::DerivedName(key, kViewSuffix));
    SThumbnail made;
    if (!thumbnail.IsOpen() || (copy && !copy->IsOpen())) {
      made.m_result = EThumbnail::WriteFailed;
      reason = thumbnail.IsOpen() ? copy->Reason() : thumbnail.Reason();
    } else {
      made = m_maker.MakeThumbnail(file.Get(), m_nBox, thumbnail.Fd(), &bStop, copy ? copy->Fd() : -1);
      reason = made.m_sReason;
      CFileMessages::Tell(source, made.m_message);
    }
    if (made.m_result == EThumbnail::NotRun) {
      *failure = SourceFailure(source, reason);
      return false;
    }
    // A picture the cancel cut short is one not reached, not one that
    // cannot be read.
    if (made.m_result == EThumbnail::Undecodable && bStop.load()) {
      outcome.m_bFinished = false;
      return true;
    }
    outcome.m_result = made.m_result;
    outcome.m_nWidth = made.m_nWidth;
    outcome.m_nHeight = made.m_nHeight;
    if (made.m_result == EThumbnail::Made) {
      // The copy goes first, so a thumbnail at its name always has its copy.
      const QByteArray viewName =
          CCompanionFolder::DerivedName(key, kViewSuffix, made.m_nViewWidth, made.m_nViewHeight);
      // The maker reports a view size of 0 when it wrote no copy; the thumbnail is then published
      // alone.
      const bool bViewMade = copy && made.m_nViewWidth > 0 && made.m_nViewHeight > 0;
      const QByteArray name = CCompanionFolder::DerivedName(key, kSuffix, made.m_nWidth, made.m_nHeight);
      if ((!bViewMade || copy->Publish(viewName, &reason)) && thumbnail.Publish(name, &reason)) {
        outcome.m_name = name;
        if (bViewMade) outcome.m_viewName = viewName;
        return true;
      }
      outcome.m_result = EThumbnail::WriteFailed;
    }
    // InsideBox and Undecodable end here without a file, so a later run finds nothing under their
    // key and examines them again.
    if (outcome.m_result != EThumbnail::WriteFailed) return true;
    *failure = m_folder.ReasonAt(reason);
    return false;
  };

  const EEnd end = runner.Run(m_nThreads, progress, firstPosition, lastPosition, {}, makeOne, &m_failureReason);
  // Needed after a cancel or failure too, so a repeated source has the same outcome as its first
  // place in the list.
  runner.CopyToRepeats(m_outcomes);
  return end;
}
