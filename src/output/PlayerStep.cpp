#include "output/PlayerStep.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <atomic>

#include "output/CompanionFolder.h"
#include "output/MediaRunner.h"
#include "page/FileKind.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

namespace {

// The suffixes of the copies the maker writes, and of a video's poster once
// its name carries its size.
const char* const kCopySuffixes[] = {"webm", "ogg", "wav", "mp3"};
constexpr char kPosterSuffix[] = "poster.jpg";

// What an earlier run left in the folder for one key.
struct SFound {
  QByteArray m_copy;
  QByteArray m_poster;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

EPlayableKind PlayableKindOf(const QByteArray& source) {
  const EFileKind kind = KindOfPath(source);
  return kind == EFileKind::Video ? ePlayableVideo : ePlayableSound;
}

}  // namespace

CPlayerStep::CPlayerStep(IPlayableMaker& maker, CCompanionFolder& folder, int box, int threads)
    : CPlayerStep(maker, folder, folder, box, threads) {}

CPlayerStep::CPlayerStep(IPlayableMaker& maker, CCompanionFolder& folder, INewFileFolder& files, int box, int threads)
    : m_maker(maker),
      m_folder(folder),
      m_files(files),
      m_nBox(box),
      m_nThreads(threads > 0 ? threads : QThread::idealThreadCount()) {}

bool CPlayerStep::Handles(EFileKind kind) const { return kind == EFileKind::Sound || kind == EFileKind::Video; }

QByteArray CPlayerStep::Variant(EPlayableKind kind, int box) {
  return kind == ePlayableVideo ? "player video " + QByteArray::number(box) : QByteArray("player sound");
}

IEntryMedia::EEnd CPlayerStep::Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                                   IProgressWindow& progress, int firstPosition, int lastPosition,
                                   std::vector<SMadeMedia>* made, QString* reason) {
  made->assign(sources.size(), SMadeMedia());
  if (sources.empty()) return IEntryMedia::EEnd::Done;
  QString failure;

  // A list may name a file twice; it is converted once. The folder's listing
  // tells every copy and poster that exists.
  const CMediaRunner runner(sources);
  const std::vector<size_t>& firsts = runner.Firsts();
  const QHash<QByteArray, SFound> existing =
      CMediaRunner::FoundByKey<SFound>(listed, [](const SDerivedName& parts, const QByteArray& name, SFound& found) {
        if (parts.m_suffix == kPosterSuffix && parts.m_nWidth > 0) {
          found.m_poster = name;
          found.m_nWidth = parts.m_nWidth;
          found.m_nHeight = parts.m_nHeight;
          return true;
        }
        if (parts.m_nWidth != 0 ||
            std::find(std::begin(kCopySuffixes), std::end(kCopySuffixes), parts.m_suffix) == std::end(kCopySuffixes))
          return false;
        found.m_copy = name;
        return true;
      });

  // The longest conversions go first, so the last one left does not run on
  // one core while the others idle: videos before sounds, larger before
  // smaller. Only the order of the work changes.
  std::vector<size_t> order(firsts.size());
  {
    std::vector<std::pair<bool, qint64>> weights(firsts.size());
    for (size_t slot = 0; slot < firsts.size(); ++slot) {
      SSourceStamp stamp;
      const QByteArray& source = sources[firsts[slot]];
      weights[slot] = {PlayableKindOf(source) == ePlayableVideo,
                       CCompanionFolder::ReadStamp(source, &stamp) ? stamp.m_size : 0};
      order[slot] = slot;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
  }

  // False only when the folder could not take a file; a source that cannot
  // be converted keeps its plain cell, and one a stop cut short stays
  // unfinished.
  auto makeOne = [&](size_t index, const std::atomic<bool>& bStop, QString* failure) {
    const QByteArray& source = sources[index];
    SMadeMedia& result = (*made)[index];
    result.m_bFinished = true;
    SSourceStamp stamp;
    if (!CCompanionFolder::ReadStamp(source, &stamp)) return true;
    const EPlayableKind kind = PlayableKindOf(source);
    const QByteArray key = CCompanionFolder::DerivedKey(Variant(kind, m_nBox), source, stamp);
    SEntryMedia& media = result.m_media;
    const auto found = existing.constFind(key);
    if (found != existing.constEnd() && !found->m_copy.isEmpty() &&
        (kind == ePlayableSound || !found->m_poster.isEmpty())) {
      media.m_form = EMediaForm::Player;
      media.m_path = m_folder.PathOf(found->m_copy);
      result.m_name = found->m_copy;
      if (kind == ePlayableVideo) {
        media.m_poster = m_folder.PathOf(found->m_poster);
        media.m_nWidth = found->m_nWidth;
        media.m_nHeight = found->m_nHeight;
        result.m_secondName = found->m_poster;
      }
      return true;
    }

    QString why;
    const CFileDescriptor file(OpenSourceFile(source, &why));
    if (!file.IsOpen()) return true;
    const SPlayable playable = m_maker.MakePlayable(file.Get(), source, kind, m_files, key, m_nBox, &bStop);
    if (playable.m_nResult == SPlayable::eCannot) {
      result.m_bFinished = !bStop;
      return true;
    }
    // A folder that cannot take a copy fails the job, as it would for any
    // other file, rather than leave the page short of a player.
    if (playable.m_nResult == SPlayable::eWriteFailed) {
      *failure = playable.m_sReason;
      return false;
    }
    SEntryMedia player;
    player.m_form = EMediaForm::Player;
    QByteArray name;
    if (playable.m_nResult == SPlayable::eCopy) {
      // Only a copy of this source's own name is one of the folder's.
      SDerivedName parts;
      if (!CCompanionFolder::ParseDerivedName(playable.m_sPlay, &parts) || parts.m_key != key ||
          parts.m_nWidth != 0)
        return true;
      name = playable.m_sPlay;
      player.m_path = m_folder.PathOf(name);
    }
    if (kind == ePlayableVideo) {
      SDerivedName parts;
      if (!CCompanionFolder::ParseDerivedName(playable.m_sPoster, &parts) || parts.m_key != key ||
          parts.m_suffix != kPosterSuffix || parts.m_nWidth != playable.m_nWidth ||
          parts.m_nHeight != playable.m_nHeight || playable.m_nWidth <= 0 || playable.m_nHeight <= 0)
        return true;
      player.m_poster = m_folder.PathOf(playable.m_sPoster);
      player.m_nWidth = playable.m_nWidth;
      player.m_nHeight = playable.m_nHeight;
      result.m_secondName = playable.m_sPoster;
    }
    media = player;
    result.m_name = name;
    return true;
  };

  const CParallelRun::EEnd end =
      runner.Run(m_nThreads, progress, firstPosition, lastPosition, order, makeOne, &failure);
  runner.CopyToRepeats(*made);
  return StepEnd(end, m_folder, failure, reason);
}
