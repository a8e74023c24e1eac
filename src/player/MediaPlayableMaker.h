#pragma once

#include <QtGlobal>

#include "page/PlayableMaker.h"
#include "player/PlayerTools.h"

struct SMediaInfo;
struct SToolLimits;
struct SToolResult;

// Bounds for each file's conversion. A conversion may take the base time
// plus the source's own length times the factor, up to the cap; one whose
// length is unknown gets the cap.
struct SPlayerLimits {
  qint64 m_nMemoryBytes = qint64(1) << 30;  // address space of each tool process
  int m_nProbeSeconds = 30;
  int m_nBaseSeconds = 60;
  double m_dSecondsPerSecond = 1.0;
  int m_nMaxSeconds = 4 * 3600;
  qint64 m_nMaxOutputBytes = qint64(4) << 30;  // per file written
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
  SPlayable MakeVideo(int source, const QByteArray& path, const SOutput& output, int box,
                      const std::atomic<bool>* cancel) const;
  SToolLimits LimitsFor(double seconds, qint64 bytesPerSecond) const;
  SToolLimits ProbeLimits() const;
  static bool CheckOutput(const SToolResult& result, bool video, QString* reason);

  CPlayerTools m_tools;
  SPlayerLimits m_limits;
};
