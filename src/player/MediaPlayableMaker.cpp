#include "player/MediaPlayableMaker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "media/CompanionFolder.h"
#include "page/NewFileFolder.h"
#include "page/PathTools.h"
#include "platform/DescriptorIo.h"
#include "platform/FileSystem.h"
#include "player/MediaProbe.h"
#include "player/MidiLength.h"
#include "player/SpaceBudget.h"
#include "player/ToolRunner.h"

namespace {

constexpr qint64 kMidiBytes = 16 << 20;
constexpr int kPosterQuality = 3;
// Rendered MIDI before encoding: 48 kHz, two channels of 16 bits.
constexpr qint64 kRenderedBytesPerSecond = 48000 * 4;
// Bounds on a copy's size, well above what the encoders' rates give.
constexpr qint64 kSoundBytesPerSecond = 64 << 10;
constexpr qint64 kVideoBytesPerSecond = 1 << 20;
constexpr qint64 kOutputSlack = 64 << 20;
// A poster is one JPEG of a picture inside the box, far below this.
constexpr qint64 kPosterBytes = 16 << 20;
// The synthesizer plays on for a few seconds after the last event.
constexpr int kRenderTail = 30;
// Below this, a folder's file system counts as full when a tool failed on it.
constexpr qint64 kFullBelow = 1 << 20;

QString FdUrl(int fd) { return QStringLiteral("file:/dev/fd/%1").arg(fd); }

// The same extension the page read the file's kind from.
QByteArray ExtensionOf(const QByteArray& path) { return CPathTools::ExtensionIn(path).toLower(); }

QStringList InputArguments(const SMediaInfo& info, int fd) {
  return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-y"),
          // The closing report tells what was written and how long it plays.
          QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-stats_period"),
          QStringLiteral("100000"), QStringLiteral("-filter_complex_threads"), QStringLiteral("1"),
          QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-protocol_whitelist"),
          QStringLiteral("file"), QStringLiteral("-format_whitelist"), CMediaProbe::AllowedFormats(),
          QStringLiteral("-f"), info.m_sFormat, QStringLiteral("-i"), FdUrl(fd)};
}

QStringList OpusArguments(int bitRate) {
  return {QStringLiteral("-ac"),     QStringLiteral("2"),    QStringLiteral("-c:a"),
          QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("%1k").arg(bitRate)};
}

bool IsPcmBrowsersPlay(const QString& codec) {
  return codec == QLatin1String("pcm_s16le") || codec == QLatin1String("pcm_u8") || codec == QLatin1String("pcm_s24le");
}

bool IsOneOf(const QString& value, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (value == QLatin1String(name)) return true;
  return false;
}

bool IsOneOf(const QByteArray& value, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (value == name) return true;
  return false;
}

// Browsers on Linux take a file's kind from its suffix as much as from its
// bytes, so a file plays as it is only under the suffix of what it holds,
// and only with codings every build of both decodes itself: none that
// waits for the system's own FFmpeg libraries, as H.264 and AAC do in
// Firefox.
bool SoundPlaysAsIs(const SMediaInfo& info, const QByteArray& extension) {
  const QString& format = info.m_sFormat;
  const QString& codec = info.m_sAudioCodec;
  if (format == QLatin1String("mp3")) return codec == QLatin1String("mp3") && extension == "mp3";
  if (format == QLatin1String("wav")) return IsPcmBrowsersPlay(codec) && extension == "wav";
  if (format == QLatin1String("flac")) return codec == QLatin1String("flac") && extension == "flac";
  if (format == QLatin1String("ogg"))
    return IsOneOf(codec, {"opus", "vorbis", "flac"}) && IsOneOf(extension, {"ogg", "oga", "opus"});
  if (format == QLatin1String("matroska")) return IsOneOf(codec, {"opus", "vorbis"}) && extension == "webm";
  if (format == QLatin1String("mov"))
    return IsOneOf(codec, {"opus", "flac", "mp3"}) && IsOneOf(extension, {"mp4", "m4a"});
  return false;
}

bool VideoPlaysAsIs(const SMediaInfo& info, const QByteArray& extension) {
  const QString& video = info.m_sVideoCodec;
  const QString& audio = info.m_sAudioCodec;
  if (info.m_sFormat == QLatin1String("matroska") && extension == "webm")
    return IsOneOf(video, {"vp8", "vp9", "av1"}) && (info.m_nAudio < 0 || IsOneOf(audio, {"opus", "vorbis"}));
  if (info.m_sFormat == QLatin1String("mov") && IsOneOf(extension, {"mp4", "m4v"}))
    return IsOneOf(video, {"vp9", "av1"}) && (info.m_nAudio < 0 || IsOneOf(audio, {"opus", "flac", "mp3"}));
  return false;
}

SPlayable Cannot(const QString& reason) {
  SPlayable playable;
  playable.m_sReason = reason;
  return playable;
}

SPlayable NotRun(const QString& reason) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eNotRun;
  playable.m_sReason = reason;
  return playable;
}

// A tool that could not even be started says nothing of the file.
SPlayable Cannot(const QString& step, const SToolResult& result) {
  const QString reason = step + QLatin1Char(' ') + result.Describe();
  return result.m_nOutcome == SToolResult::eNotStarted ? NotRun(reason) : Cannot(reason);
}

// The same for a probe, which says only why.
SPlayable Cannot(const QString& reason, bool bNotRun) { return bNotRun ? NotRun(reason) : Cannot(reason); }

SPlayable WriteFailed(const QString& reason) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eWriteFailed;
  playable.m_sReason = reason;
  return playable;
}

// The last value of `key` in ffmpeg's closing report, -1 when absent.
qint64 Reported(const QByteArray& report, const QByteArray& key) {
  const qsizetype at = report.lastIndexOf("\n" + key + '=');
  if (at < 0) return -1;
  bool ok = false;
  const qint64 value = report.mid(at + key.size() + 2, 24).split('\n').first().toLongLong(&ok);
  return ok ? value : -1;
}

// Lines ffmpeg writes when its output, not its input, went wrong. Such a run
// may still end with status 0, as after "Error writing trailer of ...: No
// space left on device". A damaged input's decoding errors do not count: the
// copy of what could be decoded is still whole.
bool HasOutputError(const QByteArray& errors) {
  static const char* const kMarks[] = {
      "Error writing trailer", "Error closing file", "av_interleaved_write_frame", "Error muxing",
      "Error submitting",      "Conversion failed",  "No space left on device",    "Disk quota exceeded",
      "File too large",        "Input/output error"};
  for (const char* mark : kMarks) {
    if (errors.contains(mark)) return true;
  }
  return false;
}

// The system's reason when a tool's failure was the disk's, not the file's:
// the tool said so, or the file system the copy is on has no room left.
bool DiskFull(const SToolResult& result, int copy, QString* reason) {
  int error = 0;
  if (result.m_errors.contains("No space left on device")) {
    error = ENOSPC;
  } else if (result.m_errors.contains("Disk quota exceeded")) {
    error = EDQUOT;
  } else {
    struct statvfs space;
    if (::fstatvfs(copy, &space) != 0) return false;
    // Root may write into the blocks kept back for it.
    const qint64 blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
    if (blocks * qint64(space.f_frsize) >= kFullBelow) return false;
    error = ENOSPC;
  }
  *reason = SystemReason(error);
  return true;
}

// A JPEG written whole starts with its start marker and ends with its end.
bool IsWholeJpeg(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || status.st_size < 4) return false;
  unsigned char start[2], end[2];
  return ::pread(fd, start, 2, 0) == 2 && ::pread(fd, end, 2, status.st_size - 2) == 2 && start[0] == 0xFF &&
         start[1] == 0xD8 && end[0] == 0xFF && end[1] == 0xD9;
}

QString LastLine(const QByteArray& errors) {
  const QString text = QString::fromUtf8(errors).trimmed();
  return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
}

QString DescribeSeconds(double seconds) { return QString::number(seconds, 'f', 2) + QStringLiteral(" s"); }

// EBU R128 loudness of ordinary music, with room below full scale for the
// peaks that lossy coding adds.
QString LoudnessFilter() { return QStringLiteral("loudnorm=I=-16:TP=-1.5:LRA=11"); }

// The first pass's measures, as the second pass's options; empty when its
// report is not there.
QString MeasuredLoudness(const QByteArray& errors) {
  const qsizetype open = errors.lastIndexOf('{');
  const qsizetype close = errors.lastIndexOf('}');
  if (open < 0 || close < open) return QString();
  const QJsonObject report = QJsonDocument::fromJson(errors.mid(open, close - open + 1)).object();
  static const char* const kMeasures[][2] = {{"input_i", "measured_I"},
                                             {"input_tp", "measured_TP"},
                                             {"input_lra", "measured_LRA"},
                                             {"input_thresh", "measured_thresh"},
                                             {"target_offset", "offset"}};
  QString options;
  for (const auto& measure : kMeasures) {
    bool ok = false;
    const double value = report.value(QLatin1String(measure[0])).toString().toDouble(&ok);
    // Silence measures as minus infinity, which the filter does not take.
    if (!ok || !std::isfinite(value)) return QString();
    options += QStringLiteral(":%1=%2").arg(QLatin1String(measure[1])).arg(value, 0, 'f', 2);
  }
  return options + QStringLiteral(":linear=true");
}

SPlayable Copy(const QByteArray& path) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eCopy;
  playable.m_sPlay = path;
  return playable;
}

constexpr char kPosterSuffix[] = "poster.jpg";
// The frames the poster is chosen among, and the stretch they come from.
constexpr int kPosterFrames = 25;
constexpr double kPosterSeconds = 2.0;
// A clip shorter than this has its poster from its middle.
constexpr double kShortClipSeconds = 3.0;

struct SPosterWindow {
  double m_dStart = 0;
  double m_dLength = kPosterSeconds;
};

SPosterWindow PosterWindow(double duration) {
  SPosterWindow window;
  if (duration <= 0) return window;
  if (duration < kShortClipSeconds) {
    window.m_dStart = duration / 2;
    window.m_dLength = std::max(duration / 4, 0.05);
  } else {
    window.m_dStart = duration / 3;
    window.m_dLength = std::min(kPosterSeconds, duration / 3);
  }
  return window;
}

}  // namespace

QByteArray CMediaPlayableMaker::SOutput::NameOf(const QByteArray& suffix) const {
  return CCompanionFolder::DerivedName(m_key, suffix);
}

CMediaPlayableMaker::CMediaPlayableMaker(const CPlayerTools& tools, const SPlayerLimits& limits)
    : m_tools(tools),
      m_limits(limits),
      m_pSpace(std::make_shared<CSpaceBudget>(limits.m_nJobBytes)),
      m_pUnreached(std::make_shared<SUnreached>()) {}

QStringList CMediaPlayableMaker::MissingPackages() const { return m_tools.MissingPackages(); }

std::vector<QByteArray> CMediaPlayableMaker::SourcesUnreached() const {
  std::lock_guard<std::mutex> lock(m_pUnreached->m_mutex);
  std::vector<QByteArray> sources = m_pUnreached->m_sources;
  std::sort(sources.begin(), sources.end());
  return sources;
}

QString CMediaPlayableMaker::UnreachedReason() {
  return QStringLiteral("the tools read each file through /dev/fd, which is not there (is /proc mounted?)");
}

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

SToolLimits CMediaPlayableMaker::ProbeLimits() const {
  SToolLimits limits;
  limits.m_nMilliseconds = qint64(m_limits.m_nProbeSeconds) * 1000;
  limits.m_nMemoryBytes = m_limits.m_nMemoryBytes;
  limits.m_nFileBytes = 1;  // a probe writes nothing
  return limits;
}

SToolLimits CMediaPlayableMaker::LimitsFor(double seconds, int ceiling, qint64 bytesPerSecond) const {
  SToolLimits limits;
  limits.m_nMemoryBytes = m_limits.m_nMemoryBytes;
  const double length = seconds > 0 ? std::min(seconds, double(ceiling)) : double(ceiling);
  limits.m_nMilliseconds = qint64((m_limits.m_nBaseSeconds + length * m_limits.m_dSecondsPerSecond) * 1000);
  limits.m_nFileBytes = qint64(std::min(kOutputSlack + length * bytesPerSecond, double(m_limits.m_nMaxOutputBytes)));
  return limits;
}

SPlayable CMediaPlayableMaker::JudgeRun(const SToolResult& result, const QString& tool, int written) {
  QString reason;
  const bool broken = !result.Succeeded() || HasOutputError(result.m_errors);
  if (broken && result.m_nOutcome != SToolResult::eCancelled && DiskFull(result, written, &reason))
    return WriteFailed(reason);
  if (!result.Succeeded()) return Cannot(tool, result);
  if (broken) return Cannot(tool + QStringLiteral(" could not write: ") + LastLine(result.m_errors));
  return Copy(QByteArray());
}

SPlayable CMediaPlayableMaker::JudgeCopy(const SToolResult& result, const QString& tool, int copy, bool video,
                                         const std::atomic<bool>* cancel, double expected) const {
  const SPlayable run = JudgeRun(result, tool, copy);
  if (run.m_nResult != SPlayable::eCopy) return run;
  // ffmpeg ends well also when nothing could be decoded; its report says
  // how much came out.
  const QByteArray& report = result.m_output;
  const qint64 microseconds = Reported(report, "out_time_us");
  if (!report.contains("progress=end") || microseconds <= 0 || (video && Reported(report, "frame") <= 0))
    return Cannot(QStringLiteral("the copy came out empty"));
  struct stat status;
  if (::fstat(copy, &status) != 0 || status.st_size != Reported(report, "total_size"))
    return Cannot(QStringLiteral("the copy is not as large as %1 says").arg(tool));
  // Read back, the copy must play as long as the tool says it wrote, so a
  // copy cut short is never taken.
  const double written = microseconds / 1e6;
  SMediaInfo info;
  QString reason;
  bool bNotRun = false;
  if (!CMediaProbe::Probe(m_tools, copy, ProbeLimits(), cancel, &info, &reason, &bNotRun))
    return Cannot(QStringLiteral("the copy does not read back: ") + reason, bNotRun);
  const auto near = [](double a, double b) { return std::abs(a - b) <= 0.5 + 0.02 * std::max(a, b); };
  if (!near(info.m_dDuration, written) || (expected > 0 && !near(written, expected)))
    return Cannot(QStringLiteral("the copy plays %1, not %2")
                      .arg(DescribeSeconds(info.m_dDuration), DescribeSeconds(expected > 0 ? expected : written)));
  return Copy(QByteArray());
}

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
  if (::stat(reachedPath.constData(), &reached) != 0 || reached.st_dev != status.st_dev ||
      reached.st_ino != status.st_ino) {
    std::lock_guard<std::mutex> lock(m_pUnreached->m_mutex);
    m_pUnreached->m_sources.push_back(sourcePath);
    return Cannot(UnreachedReason());
  }
  const SOutput output{folder, key};
  if (kind == ePlayableVideo) return MakeVideo(source, status.st_size, sourcePath, output, std::max(box, 1), cancel);
  return MakeSound(source, status.st_size, sourcePath, output, cancel);
}

SPlayable CMediaPlayableMaker::MakeSound(int source, qint64 sourceBytes, const QByteArray& path, const SOutput& output,
                                         const std::atomic<bool>* cancel) const {
  const QByteArray start = ReadUpTo(source, 4);
  if (CMidiLength::LooksLikeMidi(start)) return MakeMidi(source, output, cancel);

  SMediaInfo info;
  QString reason;
  bool bNotRun = false;
  if (!CMediaProbe::Probe(m_tools, source, ProbeLimits(), cancel, &info, &reason, &bNotRun))
    return Cannot(reason, bNotRun);
  if (info.m_nAudio < 0) return Cannot(QStringLiteral("no sound in it"));
  if (SoundPlaysAsIs(info, ExtensionOf(path))) {
    SPlayable playable;
    playable.m_nResult = SPlayable::eAsIs;
    playable.m_sPlay = path;
    return playable;
  }
  const int ceiling = m_limits.m_nMaxSoundSeconds;
  if (info.m_dDuration > ceiling) return Cannot(QStringLiteral("plays longer than %1 minutes").arg(ceiling / 60));

  // Sound browsers already play needs only the right suffix: copied as it
  // is, without a loss and at the speed of the disk.
  QByteArray suffix = "ogg";
  QStringList encoding = OpusArguments(128);
  if (info.m_sFormat == QLatin1String("mp3") && info.m_sAudioCodec == QLatin1String("mp3")) {
    suffix = "mp3";
    encoding = {QStringLiteral("-c:a"), QStringLiteral("copy")};
  } else if (info.m_sFormat == QLatin1String("wav") && IsPcmBrowsersPlay(info.m_sAudioCodec)) {
    suffix = "wav";
    encoding = {QStringLiteral("-c:a"), QStringLiteral("copy")};
  }
  SToolLimits limits = LimitsFor(info.m_dDuration, ceiling, kSoundBytesPerSecond);
  // A copy unchanged is as large as the sound in the source.
  if (suffix != "ogg") limits.m_nFileBytes = std::min(sourceBytes + kOutputSlack, m_limits.m_nMaxOutputBytes);
  const CSpaceShare space(*m_pSpace, limits.m_nFileBytes, cancel);
  if (space.Bytes() == 0) return Cannot(QStringLiteral("cancelled"));
  limits.m_nFileBytes = space.Bytes();

  const QByteArray target = output.NameOf(suffix);
  CNewFile part(output.m_folder, target);
  if (!part.IsOpen()) return WriteFailed(part.Reason());
  QStringList arguments = InputArguments(info, source);
  arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(info.m_nAudio) << QStringLiteral("-threads")
            << QStringLiteral("1") << encoding << QStringLiteral("-t") << QString::number(ceiling)
            << QStringLiteral("-f") << QString::fromLatin1(suffix) << FdUrl(part.Fd());
  const SToolResult result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, {source, part.Fd()}, cancel);
  const SPlayable judged = JudgeCopy(result, QStringLiteral("ffmpeg"), part.Fd(), false, cancel);
  if (judged.m_nResult != SPlayable::eCopy) return judged;
  if (!part.Publish(target, &reason)) return WriteFailed(reason);
  return Copy(target);
}

SPlayable CMediaPlayableMaker::MakeMidi(int source, const SOutput& output, const std::atomic<bool>* cancel) const {
  if (!m_tools.HasMidiTools())
    return Cannot(QStringLiteral("MIDI needs %1").arg(m_tools.MissingPackages().join(QLatin1Char(' '))));
  const QByteArray bytes = ReadUpTo(source, kMidiBytes + 1);
  if (bytes.size() > kMidiBytes) return Cannot(QStringLiteral("too large for a MIDI file"));
  const double seconds = CMidiLength::Seconds(bytes);
  if (seconds < 0) return Cannot(QStringLiteral("not a whole MIDI file"));
  if (seconds < 0.01) return Cannot(QStringLiteral("the MIDI file plays nothing"));
  // A few bytes may say a piece lasts for days; the rendering is bounded by
  // the ceiling and by this length, whichever is shorter.
  const int ceiling = m_limits.m_nMaxSoundSeconds;
  if (seconds > ceiling) return Cannot(QStringLiteral("plays longer than %1 minutes").arg(ceiling / 60));

  SToolLimits renderLimits = LimitsFor(seconds + kRenderTail, ceiling + kRenderTail, kRenderedBytesPerSecond);
  SToolLimits encodeLimits = LimitsFor(seconds, ceiling, kSoundBytesPerSecond);
  const CSpaceShare space(*m_pSpace, renderLimits.m_nFileBytes + encodeLimits.m_nFileBytes, cancel);
  if (space.Bytes() == 0) return Cannot(QStringLiteral("cancelled"));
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
  // The synthesizer reads the file through the descriptor that was checked,
  // not by a name that could since point elsewhere. It reads no commands
  // file (-f), and renders to a file with no audio or MIDI driver.
  const QStringList render = {QStringLiteral("-f"),
                              QStringLiteral("/dev/null"),
                              QStringLiteral("-a"),
                              QStringLiteral("file"),
                              QStringLiteral("-o"),
                              QStringLiteral("audio.file.name=/dev/null"),
                              QStringLiteral("-n"),
                              QStringLiteral("-i"),
                              QStringLiteral("-q"),
                              QStringLiteral("-r"),
                              QStringLiteral("48000"),
                              QStringLiteral("-T"),
                              QStringLiteral("wav"),
                              QStringLiteral("-F"),
                              QStringLiteral("/dev/fd/%1").arg(rendered.Fd()),
                              m_tools.m_sSoundFont,
                              QStringLiteral("/dev/fd/%1").arg(source)};
  SToolResult result = CToolRunner::Run(m_tools.m_sFluidsynth, render, renderLimits, {source, rendered.Fd()}, cancel);
  const SPlayable rendering = JudgeRun(result, QStringLiteral("fluidsynth"), rendered.Fd());
  if (rendering.m_nResult != SPlayable::eCopy) return rendering;

  SMediaInfo wav;
  wav.m_sFormat = QStringLiteral("wav");
  // The synthesizer plays far quieter than recorded music; the rendering is
  // brought to the loudness of ordinary music, measured over the piece
  // first so the second pass can move it by one gain where its peaks allow.
  QStringList measure = InputArguments(wav, rendered.Fd());
  measure.replace(measure.indexOf(QStringLiteral("error")), QStringLiteral("info"));
  measure << QStringLiteral("-nostats") << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-t")
          << QString::number(seconds, 'f', 3) << QStringLiteral("-af") << LoudnessFilter() + QStringLiteral(":print_format=json")
          << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
  SToolLimits measureLimits = encodeLimits;
  measureLimits.m_nFileBytes = 1;
  result = CToolRunner::Run(m_tools.m_sFfmpeg, measure, measureLimits, {rendered.Fd()}, cancel);
  if (!result.Succeeded()) return Cannot(QStringLiteral("ffmpeg's loudness"), result);
  // A piece of silence has no loudness to move, and is encoded as it is.
  const QString measured = MeasuredLoudness(result.m_errors);

  QStringList arguments = InputArguments(wav, rendered.Fd());
  arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-t")
            << QString::number(seconds, 'f', 3) << QStringLiteral("-threads") << QStringLiteral("1")
            << QStringLiteral("-af") << (measured.isEmpty() ? QStringLiteral("anull") : LoudnessFilter() + measured)
            << QStringLiteral("-ar") << QStringLiteral("48000") << OpusArguments(128) << QStringLiteral("-f") << QStringLiteral("ogg") << FdUrl(part.Fd());
  result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, encodeLimits, {rendered.Fd(), part.Fd()}, cancel);
  // A rendering cut short, by a full disk or its limit, encodes to less than
  // the piece.
  const SPlayable judged = JudgeCopy(result, QStringLiteral("ffmpeg"), part.Fd(), false, cancel, seconds);
  if (judged.m_nResult != SPlayable::eCopy) return judged;
  QString reason;
  if (!part.Publish(target, &reason)) return WriteFailed(reason);
  return Copy(target);
}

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
  FitBox(info.m_nWidth, info.m_nHeight, box, &playable.m_nWidth, &playable.m_nHeight);
  // The poster's name carries its size, so a later run that finds it knows
  // the player's size without reading it.
  const QByteArray poster = CCompanionFolder::DerivedName(output.m_key, kPosterSuffix, playable.m_nWidth, playable.m_nHeight);
  playable.m_sPoster = poster;
  const bool asIs = VideoPlaysAsIs(info, ExtensionOf(path));

  // The copy is no larger than 1280 by 720, turned to match the picture.
  int copyWidth = info.m_nWidth, copyHeight = info.m_nHeight;
  const bool portrait = copyHeight > copyWidth;
  const double scale =
      std::min({1.0, (portrait ? 720.0 : 1280.0) / copyWidth, (portrait ? 1280.0 : 720.0) / copyHeight});
  copyWidth = std::max(2, int(copyWidth * scale) & ~1);
  copyHeight = std::max(2, int(copyHeight * scale) & ~1);

  const QString picture =
      QStringLiteral("[0:%1]").arg(info.m_nVideo) + (info.m_bInterlaced ? QStringLiteral("yadif,") : QString());
  // The poster is the most typical frame of a short stretch a third of the
  // way in, past the black of a title's fade-in, and for a clip as short
  // as a few seconds its middle.
  const SPosterWindow window = PosterWindow(info.m_dDuration);
  const QString posterScale = QStringLiteral("scale=%1:%2,setsar=1,thumbnail=%3")
                            .arg(playable.m_nWidth)
                            .arg(playable.m_nHeight)
                            .arg(kPosterFrames);
  auto posterChain = [&](double start) {
    return QStringLiteral("setpts=PTS-STARTPTS,trim=start=%1:duration=%2,setpts=PTS-STARTPTS,")
               .arg(QString::number(start, 'f', 3), QString::number(window.m_dLength, 'f', 3)) +
           posterScale;
  };
  const QString copyChain =
      QStringLiteral("scale=%1:%2:flags=bilinear,setsar=1,format=yuv420p").arg(copyWidth).arg(copyHeight);

  const int ceiling = m_limits.m_nMaxVideoSeconds;
  if (!asIs && info.m_dDuration > ceiling)
    return Cannot(QStringLiteral("plays longer than %1 hours").arg(ceiling / 3600.0));
  SToolLimits limits = LimitsFor(info.m_dDuration, ceiling, kVideoBytesPerSecond);
  // The limit holds for each file a tool writes: the copy and its poster.
  if (asIs) limits.m_nFileBytes = kPosterBytes;
  const int files = asIs ? 1 : 2;
  const CSpaceShare space(*m_pSpace, limits.m_nFileBytes * files, cancel);
  if (space.Bytes() == 0) return Cannot(QStringLiteral("cancelled"));
  limits.m_nFileBytes = space.Bytes() / files;

  CNewFile posterPart(output.m_folder, poster);
  if (!posterPart.IsOpen()) return WriteFailed(posterPart.Reason());
  std::unique_ptr<CNewFile> copyPart;
  if (!asIs) {
    copyPart = std::make_unique<CNewFile>(output.m_folder, target);
    if (!copyPart->IsOpen()) return WriteFailed(copyPart->Reason());
  }

  const QStringList posterOutput = {QStringLiteral("-map"),     QStringLiteral("[poster]"),
                                    QStringLiteral("-threads"), QStringLiteral("1"),
                                    QStringLiteral("-frames:v"), QStringLiteral("1"),
                                    QStringLiteral("-c:v"),     QStringLiteral("mjpeg"),
                                    QStringLiteral("-q:v"),     QString::number(kPosterQuality),
                                    QStringLiteral("-f"),       QStringLiteral("mjpeg"),
                                    FdUrl(posterPart.Fd())};
  // The poster alone: the reading starts near `start`, seeking where the
  // container allows, so its cost does not grow with the file's length.
  auto makePoster = [&](double start) {
    if (::ftruncate(posterPart.Fd(), 0) != 0) return Cannot(QStringLiteral("the poster cannot be written again"));
    QStringList arguments = InputArguments(info, source);
    arguments.insert(arguments.size() - 4, QStringLiteral("-ss"));
    arguments.insert(arguments.size() - 4, QString::number(start, 'f', 3));
    arguments << QStringLiteral("-filter_complex") << picture + posterChain(0) + QStringLiteral("[poster]")
              << posterOutput;
    const SToolResult run = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, {source, posterPart.Fd()}, cancel);
    return JudgeRun(run, QStringLiteral("ffmpeg"), posterPart.Fd());
  };
  // Where the stretch is past the end, as for a file that says it is longer
  // than it is, the poster is of the first frames.
  auto posterOrFirst = [&](SPlayable judged) {
    if (judged.m_nResult == SPlayable::eCopy && !IsWholeJpeg(posterPart.Fd()) && window.m_dStart > 0)
      judged = makePoster(0);
    return judged;
  };

  SPlayable judged;
  if (asIs) {
    judged = posterOrFirst(makePoster(window.m_dStart));
  } else {
    QStringList arguments = InputArguments(info, source);
    std::vector<int> fds = {source, posterPart.Fd()};
    fds.push_back(copyPart->Fd());
    arguments << QStringLiteral("-filter_complex")
              << picture + QStringLiteral("split=2[main][first];[main]") + copyChain +
                     QStringLiteral("[copy];[first]") + posterChain(window.m_dStart) + QStringLiteral("[poster]");
    arguments << QStringLiteral("-map") << QStringLiteral("[copy]");
    if (info.m_nAudio >= 0) arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(info.m_nAudio);
    arguments << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-c:v") << QStringLiteral("libvpx")
              << QStringLiteral("-deadline") << QStringLiteral("realtime") << QStringLiteral("-cpu-used")
              << QStringLiteral("16") << QStringLiteral("-crf") << QStringLiteral("10") << QStringLiteral("-b:v")
              << QStringLiteral("1500k") << OpusArguments(96) << QStringLiteral("-t") << QString::number(ceiling)
              << QStringLiteral("-f") << QStringLiteral("webm") << FdUrl(copyPart->Fd()) << posterOutput;
    const SToolResult result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, fds, cancel);
    judged = posterOrFirst(JudgeCopy(result, QStringLiteral("ffmpeg"), copyPart->Fd(), true, cancel));
  }
  if (judged.m_nResult != SPlayable::eCopy) return judged;
  if (!IsWholeJpeg(posterPart.Fd())) return Cannot(QStringLiteral("no poster came out"));
  // The poster goes first: a copy at its final name always has one.
  if (!posterPart.Publish(poster, &reason) || (copyPart && !copyPart->Publish(target, &reason)))
    return WriteFailed(reason);
  playable.m_nResult = asIs ? SPlayable::eAsIs : SPlayable::eCopy;
  playable.m_sPlay = asIs ? path : target;
  return playable;
}
