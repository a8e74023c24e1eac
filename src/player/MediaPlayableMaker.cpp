/*
 * Finds how a page can play a media source: the source as it is, or a copy made with ffmpeg and,
 * for MIDI, fluidsynth, with a poster for a video. MakePlayable checks the open source and sends
 * it on by kind; MakeVideo passes a file without a picture to MakeSound, which passes MIDI data to
 * MakeMidi. Before a tool writes, its path takes a share of the job's space and opens its new
 * files, which are published only once the result has been judged. The space budget and the list
 * of unreached sources are shared by all calls on a maker.
 */
#include "player/MediaPlayableMaker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "media/CompanionFolder.h"
#include "page/NewFileFolder.h"
#include "page/PathTools.h"
#include "platform/DescriptorIo.h"
#include "player/MediaProbe.h"
#include "player/MidiLength.h"
#include "player/MidiRendering.h"
#include "player/PlayerArguments.h"
#include "player/PlaysAsIs.h"
#include "player/SpaceBudget.h"
#include "player/ToolRunner.h"
#include "player/ToolVerdict.h"

namespace {

// A larger MIDI source is refused, as MakeMidi holds the whole of it in memory.
constexpr qint64 kMidiBytes = 16 << 20;
// Rendered MIDI before encoding: 48 kHz, two channels of 16 bits.
constexpr qint64 kRenderedBytesPerSecond = 48000 * 4;
// Bounds on a copy's size, well above what the encoders' rates give.
constexpr qint64 kSoundBytesPerSecond = 64 << 10;
constexpr qint64 kVideoBytesPerSecond = 1 << 20;
// Added to a bound that grows with the length, so even a piece of a second has 64 MiB of room.
constexpr qint64 kOutputSlack = 64 << 20;
// A poster is one JPEG of a picture inside the box, far below this.
constexpr qint64 kPosterBytes = 16 << 20;
// The synthesizer plays on for a few seconds after the last event.
constexpr int kRenderTail = 30;

// The same extension the page read the file's kind from.
QByteArray ExtensionOf(const QByteArray& path) { return CPathTools::ExtensionIn(path).toLower(); }

constexpr char kPosterSuffix[] = "poster.jpg";

// Short forms of CToolVerdict's results, for the many early returns below.
SPlayable Cannot(const QString& reason) { return CToolVerdict::Cannot(reason); }
SPlayable Cannot(const QString& reason, bool bNotRun) { return CToolVerdict::Cannot(reason, bNotRun); }
SPlayable WriteFailed(const QString& reason) { return CToolVerdict::WriteFailed(reason); }
SPlayable Copy(const QByteArray& play) { return CToolVerdict::Copy(play); }

}  // namespace

QByteArray CMediaPlayableMaker::SOutput::NameOf(const QByteArray& suffix) const {
  return CCompanionFolder::DerivedName(m_key, suffix);
}

// The budget and the list lie behind pointers, so the const methods can change them, and a copied
// maker would go on sharing them.
CMediaPlayableMaker::CMediaPlayableMaker(const CPlayerTools& tools, const SPlayerLimits& limits)
    : m_tools(tools),
      m_limits(limits),
      m_pSpace(std::make_shared<CSpaceBudget>(limits.m_nJobBytes)),
      m_pUnreached(std::make_shared<SUnreached>()) {}

QStringList CMediaPlayableMaker::MissingPackages() const { return m_tools.MissingPackages(); }

// Returns a sorted copy, since the order in which calls on several threads add their sources is a
// matter of chance. A source refused twice is listed twice.
std::vector<QByteArray> CMediaPlayableMaker::SourcesUnreached() const {
  std::lock_guard<std::mutex> lock(m_pUnreached->m_mutex);
  std::vector<QByteArray> sources = m_pUnreached->m_sources;
  std::sort(sources.begin(), sources.end());
  return sources;
}

QString CMediaPlayableMaker::UnreachedReason() {
  return QStringLiteral("the tools read each file through /dev/fd, which is not there (is /proc mounted?)");
}

// Shrinks to the box with the proportions kept, and never enlarges. With a box of 640, 1920 x 1080
// scales by a third to 640 x 360, while 4000 x 3 would round to a height of 0 and is held at 1.
// The box must be at least 1, or the clamp has no valid range.
void CMediaPlayableMaker::FitBox(int width, int height, int box, int* fitWidth, int* fitHeight) {
  if (width <= box && height <= box) {
    *fitWidth = width;
    *fitHeight = height;
    return;
  }
  const double scale = double(box) / std::max(width, height);
  *fitWidth = std::clamp(int(std::lround(width * scale)), 1, box);
  *fitHeight = std::clamp(int(std::lround(height * scale)), 1, box);
}

// A fixed time, unlike LimitsFor: the length of the media is what a probe is there to find.
SToolLimits CMediaPlayableMaker::ProbeLimits() const {
  SToolLimits limits;
  limits.m_nMilliseconds = qint64(m_limits.m_nProbeSeconds) * 1000;
  limits.m_nMemoryBytes = m_limits.m_nMemoryBytes;
  limits.m_nFileBytes = 1;  // a probe writes nothing
  return limits;
}

// Bounds a tool's run by the length of what it makes. A sound of 60 seconds at 64 KiB each may
// take 3.75 MiB plus the slack, 67.75 MiB, unless the maximum for one output is lower.
SToolLimits CMediaPlayableMaker::LimitsFor(double seconds, int ceiling, qint64 bytesPerSecond) const {
  SToolLimits limits;
  limits.m_nMemoryBytes = m_limits.m_nMemoryBytes;
  // A length of 0 or less counts as unknown and gets the ceiling; a longer claim is cut to it.
  const double length = seconds > 0 ? std::min(seconds, double(ceiling)) : double(ceiling);
  limits.m_nMilliseconds = qint64((m_limits.m_nBaseSeconds + length * m_limits.m_dSecondsPerSecond) * 1000);
  limits.m_nFileBytes = qint64(std::min(kOutputSlack + length * bytesPerSecond, double(m_limits.m_nMaxOutputBytes)));
  return limits;
}

// Judges a finished copy in four steps, each reached only when the one before found nothing wrong:
// the run itself, the tool's own report against the file's size, a probe of the copy, and its
// length. The first verdict other than eCopy is returned as it is.
SPlayable CMediaPlayableMaker::JudgeCopy(const SToolResult& result, const QString& tool, int copy, bool video,
                                         const std::atomic<bool>* cancel, double expected) const {
  const SPlayable run = CToolVerdict::JudgeRun(result, tool, copy);
  if (run.m_nResult != SPlayable::eCopy) return run;
  struct stat status;
  double written = 0;
  // A size that cannot be read goes in as -1, which no real file has.
  const SPlayable report = CToolVerdict::CheckReport(result.m_output, tool, video,
                                                     ::fstat(copy, &status) == 0 ? qint64(status.st_size) : -1, &written);
  if (report.m_nResult != SPlayable::eCopy) return report;
  SMediaInfo info;
  QString reason;
  bool bNotRun = false;
  // The copy is probed through the descriptor it was written to, as it has no final name yet.
  if (!CMediaProbe::Probe(m_tools, copy, ProbeLimits(), cancel, &info, &reason, &bNotRun))
    return Cannot(QStringLiteral("the copy does not read back: ") + reason, bNotRun);
  // Compares the length probed in the copy with the one the tool reported. MakeMidi alone also
  // passes an expected length, which it works out from the MIDI bytes.
  return CToolVerdict::CheckLength(info.m_dDuration, written, expected);
}

// The source stays the caller's and is not closed here. Its contents are read through the
// descriptor; the path serves for the extension, for the list of unreached sources and as what the
// page plays when no copy is needed.
SPlayable CMediaPlayableMaker::MakePlayable(int source, const QByteArray& sourcePath, EPlayableKind kind,
                                            INewFileFolder& folder, const QByteArray& key, int box,
                                            const std::atomic<bool>* cancel) const {
  if (!m_tools.HasVideoTools()) return Cannot(QStringLiteral("ffmpeg is not installed"));
  struct stat status;
  if (source < 0 || ::fstat(source, &status) != 0) return Cannot(QStringLiteral("cannot be opened"));
  if (!S_ISREG(status.st_mode)) return Cannot(QStringLiteral("not a file"));
  // Without /proc, /dev/fd names nothing, and a tool given the path instead
  // could read another file put there since the check.
  struct stat reached;
  const QByteArray reachedPath = "/dev/fd/" + QByteArray::number(source);
  // Device and inode must both match, as an inode number is unique only within its own file
  // system.
  if (::stat(reachedPath.constData(), &reached) != 0 || reached.st_dev != status.st_dev ||
      reached.st_ino != status.st_ino) {
    std::lock_guard<std::mutex> lock(m_pUnreached->m_mutex);
    m_pUnreached->m_sources.push_back(sourcePath);
    return Cannot(UnreachedReason());
  }
  const SOutput output{folder, key};
  // A box of 0 or less becomes 1, which FitBox needs for its clamp.
  if (kind == ePlayableVideo) return MakeVideo(source, status.st_size, sourcePath, output, std::max(box, 1), cancel);
  return MakeSound(source, status.st_size, sourcePath, output, cancel);
}

// Also called by MakeVideo for a container that holds sound alone, so the path may have a video's
// extension.
SPlayable CMediaPlayableMaker::MakeSound(int source, qint64 sourceBytes, const QByteArray& path, const SOutput& output,
                                         const std::atomic<bool>* cancel) const {
  // MIDI is told by its first bytes, whatever its extension, and before the probe, as it takes
  // another way through the tools.
  const QByteArray start = ReadUpTo(source, 4);
  if (CMidiLength::LooksLikeMidi(start)) return MakeMidi(source, output, cancel);

  SMediaInfo info;
  QString reason;
  bool bNotRun = false;
  if (!CMediaProbe::Probe(m_tools, source, ProbeLimits(), cancel, &info, &reason, &bNotRun))
    return Cannot(reason, bNotRun);
  if (info.m_nAudio < 0) return Cannot(QStringLiteral("no sound in it"));
  // Asked before the length is checked: a source played as it is needs no tool run and no space,
  // so the ceiling does not apply to it.
  if (CPlaysAsIs::Sound(info, ExtensionOf(path))) {
    SPlayable playable;
    playable.m_nResult = SPlayable::eAsIs;
    playable.m_sPlay = path;
    return playable;
  }
  const int ceiling = m_limits.m_nMaxSoundSeconds;
  // An unknown length passes here. LimitsFor then allows for the ceiling, which the ffmpeg
  // arguments are given as well.
  if (info.m_dDuration > ceiling) return Cannot(QStringLiteral("plays longer than %1 minutes").arg(ceiling / 60));

  // Sound browsers already play needs only the right suffix: copied as it
  // is, without a loss and at the speed of the disk.
  const QByteArray unchanged = CPlaysAsIs::UnchangedCopySuffix(info);
  // No suffix means the sound cannot be copied unchanged and is encoded to ogg.
  const QByteArray suffix = unchanged.isEmpty() ? QByteArray("ogg") : unchanged;
  SToolLimits limits = LimitsFor(info.m_dDuration, ceiling, kSoundBytesPerSecond);
  // A copy unchanged is as large as the sound in the source.
  if (suffix != "ogg") limits.m_nFileBytes = std::min(sourceBytes + kOutputSlack, m_limits.m_nMaxOutputBytes);
  // Held until the method returns, so the space stays counted while the copy is written, judged
  // and published.
  const CSpaceShare space(*m_pSpace, limits.m_nFileBytes, cancel);
  if (space.Bytes() == 0) return Cannot(QStringLiteral("cancelled"));
  // The share may be smaller than what was asked for, so the tool is held to what was granted.
  limits.m_nFileBytes = space.Bytes();

  const QByteArray target = output.NameOf(suffix);
  CNewFile part(output.m_folder, target);
  if (!part.IsOpen()) return WriteFailed(part.Reason());
  const QStringList arguments = CPlayerArguments::SoundCopy(info, source, suffix, ceiling, part.Fd());
  const SToolResult result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, {source, part.Fd()}, cancel);
  const SPlayable judged = JudgeCopy(result, QStringLiteral("ffmpeg"), part.Fd(), false, cancel);
  if (judged.m_nResult != SPlayable::eCopy) return judged;
  // Last of all: a copy that failed a check has returned above and never gets the final name.
  if (!part.Publish(target, &reason)) return WriteFailed(reason);
  return Copy(target);
}

// Works in three runs: fluidsynth renders the piece to a wav, ffmpeg measures its loudness, and
// ffmpeg encodes it with that measurement. The wav and the ogg exist side by side, so both are
// opened and paid for before the first run.
SPlayable CMediaPlayableMaker::MakeMidi(int source, const SOutput& output, const std::atomic<bool>* cancel) const {
  if (!m_tools.HasMidiTools())
    return Cannot(QStringLiteral("MIDI needs %1").arg(m_tools.MissingPackages().join(QLatin1Char(' '))));
  // One byte past the limit is enough to tell a source that is too large from one of exactly 16
  // MiB.
  const QByteArray bytes = ReadUpTo(source, kMidiBytes + 1);
  if (bytes.size() > kMidiBytes) return Cannot(QStringLiteral("too large for a MIDI file"));
  const double seconds = CMidiLength::Seconds(bytes);
  // A negative length stands for data that could not be read as MIDI, so it is tested before the
  // check for a piece that is too short.
  if (seconds < 0) return Cannot(QStringLiteral("not a whole MIDI file"));
  if (seconds < 0.01) return Cannot(QStringLiteral("the MIDI file plays nothing"));
  // A few bytes may say a piece lasts for days; the rendering is bounded by
  // the ceiling and by this length, whichever is shorter.
  const int ceiling = m_limits.m_nMaxSoundSeconds;
  if (seconds > ceiling) return Cannot(QStringLiteral("plays longer than %1 minutes").arg(ceiling / 60));

  // The tail is added to the ceiling too, or a piece near the ceiling would lose it. A piece of
  // 180 seconds is bounded at 210 seconds of 192000 bytes, 40320000, plus the slack.
  SToolLimits renderLimits = LimitsFor(seconds + kRenderTail, ceiling + kRenderTail, kRenderedBytesPerSecond);
  SToolLimits encodeLimits = LimitsFor(seconds, ceiling, kSoundBytesPerSecond);
  const CSpaceShare space(*m_pSpace, renderLimits.m_nFileBytes + encodeLimits.m_nFileBytes, cancel);
  if (space.Bytes() == 0) return Cannot(QStringLiteral("cancelled"));
  // With a short share each file gets half, so the two together still stay within it.
  if (space.Bytes() < renderLimits.m_nFileBytes + encodeLimits.m_nFileBytes) {
    renderLimits.m_nFileBytes = space.Bytes() / 2;
    encodeLimits.m_nFileBytes = space.Bytes() / 2;
  }

  const QByteArray target = output.NameOf("ogg");
  // The rendering is only a step on the way, never published.
  CNewFile rendered(output.m_folder, output.NameOf("wav"));
  if (!rendered.IsOpen()) return WriteFailed(rendered.Reason());
  CNewFile part(output.m_folder, target);
  if (!part.IsOpen()) return WriteFailed(part.Reason());
  const QStringList render = CMidiRendering::Render(m_tools.m_sSoundFont, rendered.Fd(), source);
  // The tool is handed just the two descriptors its arguments name.
  SToolResult result = CToolRunner::Run(m_tools.m_sFluidsynth, render, renderLimits, {source, rendered.Fd()}, cancel);
  const SPlayable rendering = CToolVerdict::JudgeRun(result, QStringLiteral("fluidsynth"), rendered.Fd());
  if (rendering.m_nResult != SPlayable::eCopy) return rendering;

  // Measuring decodes the whole piece, so it keeps the encoder's time, but like a probe it has no
  // file to write.
  SToolLimits measureLimits = encodeLimits;
  measureLimits.m_nFileBytes = 1;
  result = CToolRunner::Run(m_tools.m_sFfmpeg, CMidiRendering::Measure(rendered.Fd(), seconds), measureLimits,
                            {rendered.Fd()}, cancel);
  // With no output file to look at, success of the run is all there is to judge.
  if (!result.Succeeded()) return CToolVerdict::Cannot(QStringLiteral("ffmpeg's loudness"), result);
  // The figures are taken from the run's error output.
  const QString measured = CMidiRendering::MeasuredLoudness(result.m_errors);

  result = CToolRunner::Run(m_tools.m_sFfmpeg, CMidiRendering::Encode(rendered.Fd(), seconds, measured, part.Fd()),
                            encodeLimits, {rendered.Fd(), part.Fd()}, cancel);
  // A rendering cut short, by a full disk or its limit, encodes to less than
  // the piece.
  const SPlayable judged = JudgeCopy(result, QStringLiteral("ffmpeg"), part.Fd(), false, cancel, seconds);
  if (judged.m_nResult != SPlayable::eCopy) return judged;
  QString reason;
  if (!part.Publish(target, &reason)) return WriteFailed(reason);
  return Copy(target);
}

// Makes a poster in either case, and a webm copy where the source does not play as it is. The copy
// and its poster come out of one ffmpeg run; a poster alone takes a run of its own.
SPlayable CMediaPlayableMaker::MakeVideo(int source, qint64 sourceBytes, const QByteArray& path,
                                         const SOutput& output, int box, const std::atomic<bool>* cancel) const {
  const QByteArray target = output.NameOf("webm");

  SMediaInfo info;
  QString reason;
  bool bNotRun = false;
  if (!CMediaProbe::Probe(m_tools, source, ProbeLimits(), cancel, &info, &reason, &bNotRun))
    return Cannot(reason, bNotRun);
  // A container of video's kind may hold sound alone, or sound with its
  // cover: it gets a sound's player.
  if (info.m_nVideo < 0)
    return info.m_nAudio >= 0 ? MakeSound(source, sourceBytes, path, output, cancel)
                              : Cannot(QStringLiteral("no picture in it"));
  SPlayable playable;
  // This fitted size goes into the result, the poster's name and the tool's arguments, so the
  // three agree.
  FitBox(info.m_nWidth, info.m_nHeight, box, &playable.m_nWidth, &playable.m_nHeight);
  // The poster's name carries its size, so a later run that finds it knows
  // the player's size without reading it.
  const QByteArray poster =
      CCompanionFolder::DerivedName(output.m_key, kPosterSuffix, playable.m_nWidth, playable.m_nHeight);
  playable.m_sPoster = poster;
  const bool asIs = CPlaysAsIs::Video(info, ExtensionOf(path));
  const SPosterWindow window = CPlayerArguments::PosterWindow(info.m_dDuration);

  const int ceiling = m_limits.m_nMaxVideoSeconds;
  // A source played as it is may be longer, since only a poster is made from it. Dividing by
  // 3600.0 keeps part hours: 5400 seconds reads as 1.5.
  if (!asIs && info.m_dDuration > ceiling)
    return Cannot(QStringLiteral("plays longer than %1 hours").arg(ceiling / 3600.0));
  SToolLimits limits = LimitsFor(info.m_dDuration, ceiling, kVideoBytesPerSecond);
  // The limit holds for each file a tool writes: the copy and its poster.
  if (asIs) limits.m_nFileBytes = kPosterBytes;
  // The limit is for one file and the share for all of them, so the grant is divided again below:
  // 100 MiB for a copy and its poster leaves 50 MiB for each.
  const int files = asIs ? 1 : 2;
  const CSpaceShare space(*m_pSpace, limits.m_nFileBytes * files, cancel);
  if (space.Bytes() == 0) return Cannot(QStringLiteral("cancelled"));
  limits.m_nFileBytes = space.Bytes() / files;

  CNewFile posterPart(output.m_folder, poster);
  if (!posterPart.IsOpen()) return WriteFailed(posterPart.Reason());
  // Stays null when the source plays as it is; the publishing below relies on that.
  std::unique_ptr<CNewFile> copyPart;
  if (!asIs) {
    copyPart = std::make_unique<CNewFile>(output.m_folder, target);
    if (!copyPart->IsOpen()) return WriteFailed(copyPart->Reason());
  }

  auto makePoster = [&](double start) {
    // Emptied before each run, or a shorter second poster would be followed by the end of the
    // first.
    if (::ftruncate(posterPart.Fd(), 0) != 0) return Cannot(QStringLiteral("the poster cannot be written again"));
    const QStringList arguments = CPlayerArguments::Poster(info, source, start, window.m_dLength, playable.m_nWidth,
                                                           playable.m_nHeight, posterPart.Fd());
    const SToolResult run = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, {source, posterPart.Fd()}, cancel);
    return CToolVerdict::JudgeRun(run, QStringLiteral("ffmpeg"), posterPart.Fd());
  };
  // Where the stretch is past the end, as for a file that says it is longer
  // than it is, the poster is of the first frames.
  auto posterOrFirst = [&](SPlayable judged) {
    // Tries again only after a run that was judged good but left no whole JPEG. A failed run keeps
    // its verdict, and a window that already starts at 0 would only give the same result again.
    if (judged.m_nResult == SPlayable::eCopy && !CToolVerdict::IsWholeJpeg(posterPart.Fd()) && window.m_dStart > 0)
      judged = makePoster(0);
    return judged;
  };

  SPlayable judged;
  if (asIs) {
    judged = posterOrFirst(makePoster(window.m_dStart));
  } else {
    const QStringList arguments = CPlayerArguments::VideoCopy(info, source, window, playable.m_nWidth,
                                                              playable.m_nHeight, ceiling, copyPart->Fd(),
                                                              posterPart.Fd());
    const std::vector<int> fds = {source, posterPart.Fd(), copyPart->Fd()};
    const SToolResult result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, fds, cancel);
    // The copy is judged first. If the poster is then made again, that run's verdict replaces one
    // that was already eCopy, so no fault of the copy is lost.
    judged = posterOrFirst(JudgeCopy(result, QStringLiteral("ffmpeg"), copyPart->Fd(), true, cancel));
  }
  if (judged.m_nResult != SPlayable::eCopy) return judged;
  // The second try is not checked in posterOrFirst, and may have given no picture either.
  if (!CToolVerdict::IsWholeJpeg(posterPart.Fd())) return Cannot(QStringLiteral("no poster came out"));
  // The poster goes first: a copy at its final name always has one.
  if (!posterPart.Publish(poster, &reason) || (copyPart && !copyPart->Publish(target, &reason)))
    return WriteFailed(reason);
  // `judged` served only for the checks; the size and poster name were put in `playable` on the
  // way. What the page plays is the source's path or the copy's name in the folder.
  playable.m_nResult = asIs ? SPlayable::eAsIs : SPlayable::eCopy;
  playable.m_sPlay = asIs ? path : target;
  return playable;
}
