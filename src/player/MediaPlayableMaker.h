#pragma once

#include <QtGlobal>
#include <memory>
#include <mutex>
#include <vector>

#include "media/PlayableMaker.h"
#include "player/PlayerTools.h"

struct SMediaInfo;
struct SToolLimits;
struct SToolResult;

class CSpaceBudget;

// Bounds for each file's conversion. A copy holds at most the ceiling of its
// kind, whatever the source says of its own length: a source that says it is
// longer gets no player, and every tool stops writing at the ceiling. A
// conversion may take the base time plus its length times the factor, and
// write a file of the size that length gives; a source whose length is
// unknown gets the ceiling's.
struct SPlayerLimits {
  qint64 m_nMemoryBytes = qint64(1) << 30;  // address space of each tool process
  int m_nProbeSeconds = 30;
  int m_nBaseSeconds = 60;
  double m_dSecondsPerSecond = 1.0;
  int m_nMaxSoundSeconds = 30 * 60;  // of a sound copy, and of a MIDI file's rendering
  int m_nMaxVideoSeconds = 4 * 3600;
  qint64 m_nMaxOutputBytes = qint64(4) << 30;  // per file written
  qint64 m_nJobBytes = qint64(8) << 30;        // all files being written at once, by all workers
};

// Makes players' files with FFmpeg's and FluidSynth's command-line programs,
// each run in a process of its own under the limits.
//
// Sound: MP3, PCM WAV and Ogg Vorbis, Opus or FLAC under their own suffix
// play as they are; MP3 or PCM WAV under another name is copied unchanged
// into a file of the right suffix; anything else becomes Ogg Opus, MIDI by
// way of FluidSynth. Video: WebM of VP8, VP9 or AV1 plays as it is; anything
// else becomes WebM of VP8 and Opus, at most 1280 by 720. A video also gets
// its poster.
class CMediaPlayableMaker : public IPlayableMaker {
 public:
  explicit CMediaPlayableMaker(const CPlayerTools& tools, const SPlayerLimits& limits = SPlayerLimits());

  QStringList MissingPackages() const override;
  SPlayable MakePlayable(int source, const QByteArray& sourcePath, EPlayableKind kind, INewFileFolder& folder,
                         const QByteArray& key, int box, const std::atomic<bool>* cancel = nullptr) const override;

  // The player's size for a picture of this size inside the box.
  static void FitBox(int width, int height, int box, int* fitWidth, int* fitHeight);

  // The sources that got no player only because the tools could not reach
  // them through /dev/fd, as where /proc is not mounted; sorted.
  std::vector<QByteArray> SourcesUnreached() const;
  static QString UnreachedReason();

 private:
  // Where one source's files go, and what their names start with.
  struct SOutput {
    INewFileFolder& m_folder;
    QByteArray m_key;
    QByteArray NameOf(const QByteArray& suffix) const;
  };

  SPlayable MakeSound(int source, qint64 sourceBytes, const QByteArray& path, const SOutput& output,
                      const std::atomic<bool>* cancel) const;
  SPlayable MakeMidi(int source, const SOutput& output, const std::atomic<bool>* cancel) const;
  SPlayable MakeVideo(int source, qint64 sourceBytes, const QByteArray& path, const SOutput& output, int box,
                      const std::atomic<bool>* cancel) const;
  SToolLimits LimitsFor(double seconds, int ceiling, qint64 bytesPerSecond) const;
  SToolLimits ProbeLimits() const;
  // How ffmpeg's run that wrote the copy at `copy` ended, as the tool's
  // verdict gives it; the copy must also be whole: as large
  // as ffmpeg reports and, read back, as long as it reports and as
  // `expected` when given.
  SPlayable JudgeCopy(const SToolResult& result, const QString& tool, int copy, bool video,
                      const std::atomic<bool>* cancel, double expected = -1) const;

  struct SUnreached {
    std::mutex m_mutex;
    std::vector<QByteArray> m_sources;
  };

  CPlayerTools m_tools;
  SPlayerLimits m_limits;
  std::shared_ptr<CSpaceBudget> m_pSpace;
  std::shared_ptr<SUnreached> m_pUnreached;
};
