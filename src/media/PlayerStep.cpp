#include "media/PlayerStep.h"

#include <QHash>
#include <QThread>
#include <algorithm>
#include <atomic>

#include "media/CompanionFolder.h"
#include "media/ContentSignature.h"
#include "media/MediaRunner.h"
#include "page/FileKind.h"
#include "platform/FileDescriptor.h"
#include "platform/ResourceShortage.h"
#include "platform/SourceFile.h"

namespace {

// The suffixes of the copies the maker writes, and of a video's poster once
// its name carries its size.
const char* const kCopySuffixes[] = {"webm", "ogg", "wav", "mp3"};
// A file asked for as a video that holds sound alone gets a sound's copy.
const char* const kSoundSuffixes[] = {"ogg", "wav", "mp3"};
constexpr char kPosterSuffix[] = "poster.jpg";

// What an earlier run left in the folder for one key.
struct SFound {
  QByteArray m_copy;
  QByteArray m_poster;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// The player a file is asked for: a sound's or video's name decides, as it
// always has; a file of another name is taken by its first bytes, which
// `bLook` allows reading.
EPlayableKind PlayableKindOf(const QByteArray& source, bool bLook) {
  EFileKind kind = KindOfPath(source);
  if (kind != EFileKind::Sound && kind != EFileKind::Video && bLook) kind = CContentSignature::KindOfFile(source);
  return kind == EFileKind::Video ? ePlayableVideo : ePlayableSound;
}

bool IsSoundCopy(const QByteArray& name) {
  return std::any_of(std::begin(kSoundSuffixes), std::end(kSoundSuffixes),
                     [&](const char* suffix) { return name.endsWith(QByteArray(".") + suffix); });
}

// Every copy and poster the folder holds, by key.
QHash<QByteArray, SFound> FoundInFolder(const std::vector<QByteArray>& listed) {
  return CMediaRunner::FoundByKey<SFound>(listed, [](const SDerivedName& parts, const QByteArray& name, SFound& found) {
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
}

// The longest conversions go first, so the last one left does not run on
// one core while the others idle: videos before sounds, larger before
// smaller. Only the order of the work changes.
std::vector<size_t> LongestFirst(const std::vector<QByteArray>& sources, const std::vector<size_t>& firsts) {
  std::vector<size_t> order(firsts.size());
  std::vector<std::pair<bool, qint64>> weights(firsts.size());
  for (size_t slot = 0; slot < firsts.size(); ++slot) {
    SSourceStamp stamp;
    const QByteArray& source = sources[firsts[slot]];
    weights[slot] = {PlayableKindOf(source, false) == ePlayableVideo,
                     CCompanionFolder::ReadStamp(source, &stamp) ? stamp.m_size : 0};
    order[slot] = slot;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weights[a] > weights[b]; });
  return order;
}

// A player an earlier run left: a video's copy counts only with its poster,
// unless the video held sound alone and got a sound's copy.
bool TakeFound(const SFound& found, EPlayableKind kind, const CCompanionFolder& folder, SMadeMedia* result) {
  if (found.m_copy.isEmpty() || (kind == ePlayableVideo && found.m_poster.isEmpty() && !IsSoundCopy(found.m_copy)))
    return false;
  SEntryMedia& media = result->m_media;
  media.m_form = EMediaForm::Player;
  media.m_path = folder.PathOf(found.m_copy);
  result->m_name = found.m_copy;
  if (kind == ePlayableVideo && !found.m_poster.isEmpty()) {
    media.m_poster = folder.PathOf(found.m_poster);
    media.m_nWidth = found.m_nWidth;
    media.m_nHeight = found.m_nHeight;
    result->m_secondName = found.m_poster;
  }
  return true;
}

// What the maker made, taken only when it is the folder's own: a copy under
// this source's key, and a video's poster under that key at the player's
// size. Anything else leaves the entry its plain cell.
void TakePlayable(const SPlayable& playable, const QByteArray& key, EPlayableKind kind, const CCompanionFolder& folder,
                  SMadeMedia* result) {
  SEntryMedia player;
  player.m_form = EMediaForm::Player;
  QByteArray name;
  if (playable.m_nResult == SPlayable::eCopy) {
    SDerivedName parts;
    if (!CCompanionFolder::ParseDerivedName(playable.m_sPlay, &parts) || parts.m_key != key || parts.m_nWidth != 0)
      return;
    name = playable.m_sPlay;
    player.m_path = folder.PathOf(name);
  }
  if (kind == ePlayableVideo && !playable.m_sPoster.isEmpty()) {
    SDerivedName parts;
    if (!CCompanionFolder::ParseDerivedName(playable.m_sPoster, &parts) || parts.m_key != key ||
        parts.m_suffix != kPosterSuffix || parts.m_nWidth != playable.m_nWidth ||
        parts.m_nHeight != playable.m_nHeight || playable.m_nWidth <= 0 || playable.m_nHeight <= 0)
      return;
    player.m_poster = folder.PathOf(playable.m_sPoster);
    player.m_nWidth = playable.m_nWidth;
    player.m_nHeight = playable.m_nHeight;
    result->m_secondName = playable.m_sPoster;
  }
  result->m_media = player;
  result->m_name = name;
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

  // A list may name a file twice; it is converted once.
  const CMediaRunner runner(sources);
  const QHash<QByteArray, SFound> existing = FoundInFolder(listed);
  const std::vector<size_t> order = LongestFirst(sources, runner.Firsts());

  // False only when the folder could not take a file; a source that cannot
  // be converted keeps its plain cell, and one a stop cut short stays
  // unfinished.
  auto makeOne = [&](size_t index, const std::atomic<bool>& bStop, QString* failure) {
    const QByteArray& source = sources[index];
    SMadeMedia& result = (*made)[index];
    result.m_bFinished = true;
    SSourceStamp stamp;
    if (!CCompanionFolder::ReadStamp(source, &stamp)) return true;
    const EPlayableKind kind = PlayableKindOf(source, true);
    const QByteArray key = CCompanionFolder::DerivedKey(Variant(kind, m_nBox), source, stamp);
    const auto found = existing.constFind(key);
    if (found != existing.constEnd() && TakeFound(*found, kind, m_folder, &result)) return true;

    QString why;
    const CFileDescriptor file(OpenSourceFile(source, &why));
    if (!file.IsOpen()) {
      if (!IsResourceShortage(errno)) return true;
      *failure = SourceFailure(source, why);
      return false;
    }
    const SPlayable playable = m_maker.MakePlayable(file.Get(), source, kind, m_files, key, m_nBox, &bStop);
    if (playable.m_nResult == SPlayable::eCannot) {
      result.m_bFinished = !bStop;
      return true;
    }
    if (playable.m_nResult == SPlayable::eNotRun) {
      *failure = SourceFailure(source, playable.m_sReason);
      return false;
    }
    // A folder that cannot take a copy fails the job, as it would for any
    // other file, rather than leave the page short of a player.
    if (playable.m_nResult == SPlayable::eWriteFailed) {
      *failure = m_folder.ReasonAt(playable.m_sReason);
      return false;
    }
    TakePlayable(playable, key, kind, m_folder, &result);
    return true;
  };

  const CParallelRun::EEnd end =
      runner.Run(m_nThreads, progress, firstPosition, lastPosition, order, makeOne, &failure);
  runner.CopyToRepeats(*made);
  return StepEnd(end, failure, reason);
}
