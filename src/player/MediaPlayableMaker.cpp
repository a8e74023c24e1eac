#include "player/MediaPlayableMaker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "output/CompanionFolder.h"
#include "page/NewFileFolder.h"
#include "player/MediaProbe.h"
#include "player/MidiLength.h"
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

QString FdUrl(int fd) { return QStringLiteral("file:/dev/fd/%1").arg(fd); }

QByteArray ExtensionOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  const qsizetype dot = path.lastIndexOf('.');
  return dot > slash + 1 ? path.mid(dot + 1).toLower() : QByteArray();
}

qint64 ReadSome(int fd, QByteArray* bytes, qint64 most) {
  bytes->resize(most);
  qint64 got = 0;
  while (got < most) {
    const ssize_t n = ::pread(fd, bytes->data() + got, most - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  bytes->resize(got);
  return got;
}

QStringList InputArguments(const SMediaInfo& info, int fd) {
  return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-y"),
          // The closing report tells what was written, so no second probe
          // of the copy is needed.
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

bool SoundPlaysAsIs(const SMediaInfo& info, const QByteArray& extension) {
  const QString& format = info.m_sFormat;
  const QString& codec = info.m_sAudioCodec;
  if (format == QLatin1String("mp3")) return codec == QLatin1String("mp3") && extension == "mp3";
  if (format == QLatin1String("wav")) return IsPcmBrowsersPlay(codec) && extension == "wav";
  if (format == QLatin1String("flac")) return codec == QLatin1String("flac") && extension == "flac";
  if (format == QLatin1String("ogg"))
    return (codec == QLatin1String("opus") || codec == QLatin1String("vorbis") || codec == QLatin1String("flac")) &&
           (extension == "ogg" || extension == "oga" || extension == "opus");
  return false;
}

bool VideoPlaysAsIs(const SMediaInfo& info, const QByteArray& extension) {
  if (info.m_sFormat != QLatin1String("matroska") || extension != "webm") return false;
  const QString& video = info.m_sVideoCodec;
  const QString& audio = info.m_sAudioCodec;
  return (video == QLatin1String("vp8") || video == QLatin1String("vp9") || video == QLatin1String("av1")) &&
         (info.m_nAudio < 0 || audio == QLatin1String("opus") || audio == QLatin1String("vorbis"));
}

SPlayable Cannot(const QString& reason) {
  SPlayable playable;
  playable.m_sReason = reason;
  return playable;
}

SPlayable Cannot(const QString& step, const SToolResult& result) {
  return Cannot(step + QLatin1Char(' ') + result.Describe());
}

SPlayable Copy(const QByteArray& path) {
  SPlayable playable;
  playable.m_nResult = SPlayable::eCopy;
  playable.m_sPlay = path;
  return playable;
}

constexpr char kPosterSuffix[] = "poster.jpg";

}  // namespace

QByteArray CMediaPlayableMaker::SOutput::NameOf(const QByteArray& suffix) const {
  return CCompanionFolder::DerivedName(m_key, suffix);
}

CMediaPlayableMaker::CMediaPlayableMaker(const CPlayerTools& tools, const SPlayerLimits& limits)
    : m_tools(tools), m_limits(limits) {}

QStringList CMediaPlayableMaker::MissingPackages() const { return m_tools.MissingPackages(); }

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

SToolLimits CMediaPlayableMaker::LimitsFor(double seconds, qint64 bytesPerSecond) const {
  SToolLimits limits;
  limits.m_nMemoryBytes = m_limits.m_nMemoryBytes;
  const bool known = seconds > 0 && seconds < 1e7;
  double allowed = known ? m_limits.m_nBaseSeconds + seconds * m_limits.m_dSecondsPerSecond : m_limits.m_nMaxSeconds;
  allowed = std::min(allowed, double(m_limits.m_nMaxSeconds));
  limits.m_nMilliseconds = qint64(allowed * 1000);
  const double bytes = known ? kOutputSlack + seconds * bytesPerSecond : double(m_limits.m_nMaxOutputBytes);
  limits.m_nFileBytes = qint64(std::min(bytes, double(m_limits.m_nMaxOutputBytes)));
  return limits;
}

bool CMediaPlayableMaker::CheckOutput(const SToolResult& result, bool video, QString* reason) {
  // ffmpeg ends well also when nothing could be decoded; its report says
  // how much came out.
  const QByteArray& report = result.m_output;
  const auto last = [&report](const QByteArray& key) {
    const qsizetype at = report.lastIndexOf("\n" + key + '=');
    return at < 0 ? -1 : report.mid(at + key.size() + 2, 24).split('\n').first().toLongLong();
  };
  if (!report.contains("progress=end") || last("out_time_us") <= 0 || (video && last("frame") <= 0)) {
    *reason = QStringLiteral("the copy came out empty");
    return false;
  }
  return true;
}

SPlayable CMediaPlayableMaker::MakePlayable(int source, const QByteArray& sourcePath, EPlayableKind kind,
                                            INewFileFolder& folder, const QByteArray& key, int box,
                                            const std::atomic<bool>* cancel) const {
  if (!m_tools.HasVideoTools()) return Cannot(QStringLiteral("ffmpeg is not installed"));
  struct stat status;
  if (source < 0 || ::fstat(source, &status) != 0) return Cannot(QStringLiteral("cannot be opened"));
  if (!S_ISREG(status.st_mode)) return Cannot(QStringLiteral("not a file"));
  const SOutput output{folder, key};
  if (kind == ePlayableVideo) return MakeVideo(source, sourcePath, output, std::max(box, 1), cancel);
  return MakeSound(source, status.st_size, sourcePath, output, cancel);
}

SPlayable CMediaPlayableMaker::MakeSound(int source, qint64 sourceBytes, const QByteArray& path, const SOutput& output,
                                         const std::atomic<bool>* cancel) const {
  QByteArray start;
  ReadSome(source, &start, 4);
  if (CMidiLength::LooksLikeMidi(start)) return MakeMidi(source, output, cancel);

  SMediaInfo info;
  QString reason;
  if (!CMediaProbe::Probe(m_tools, source, ProbeLimits(), cancel, &info, &reason)) return Cannot(reason);
  if (info.m_nAudio < 0) return Cannot(QStringLiteral("no sound in it"));
  if (SoundPlaysAsIs(info, ExtensionOf(path))) {
    SPlayable playable;
    playable.m_nResult = SPlayable::eAsIs;
    playable.m_sPlay = path;
    return playable;
  }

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
  const QByteArray target = output.NameOf(suffix);
  CNewFile part(output.m_folder, target);
  if (!part.IsOpen()) return Cannot(QStringLiteral("the copy cannot be written: ") + part.Reason());
  QStringList arguments = InputArguments(info, source);
  arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(info.m_nAudio) << QStringLiteral("-threads")
            << QStringLiteral("1") << encoding << QStringLiteral("-f") << QString::fromLatin1(suffix)
            << FdUrl(part.Fd());
  SToolLimits limits = LimitsFor(info.m_dDuration, kSoundBytesPerSecond);
  // A copy unchanged is as large as the sound in the source.
  if (suffix != "ogg") limits.m_nFileBytes = std::min(sourceBytes + kOutputSlack, m_limits.m_nMaxOutputBytes);
  const SToolResult result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, limits, {source, part.Fd()}, cancel);
  if (!result.Succeeded()) return Cannot(QStringLiteral("ffmpeg"), result);
  if (!CheckOutput(result, false, &reason)) return Cannot(reason);
  if (!part.Publish(target, &reason)) return Cannot(QStringLiteral("the copy cannot be written: ") + reason);
  return Copy(target);
}

SPlayable CMediaPlayableMaker::MakeMidi(int source, const SOutput& output, const std::atomic<bool>* cancel) const {
  if (!m_tools.HasMidiTools())
    return Cannot(QStringLiteral("MIDI needs %1").arg(m_tools.MissingPackages().join(QLatin1Char(' '))));
  QByteArray bytes;
  ReadSome(source, &bytes, kMidiBytes + 1);
  if (bytes.size() > kMidiBytes) return Cannot(QStringLiteral("too large for a MIDI file"));
  const double seconds = CMidiLength::Seconds(bytes);
  if (seconds < 0) return Cannot(QStringLiteral("not a whole MIDI file"));
  if (seconds < 0.01) return Cannot(QStringLiteral("the MIDI file plays nothing"));

  const QByteArray target = output.NameOf("ogg");
  // The rendering is only a step on the way, never published.
  CNewFile rendered(output.m_folder, output.NameOf("wav"));
  CNewFile part(output.m_folder, target);
  if (!rendered.IsOpen() || !part.IsOpen())
    return Cannot(QStringLiteral("the copy cannot be written: ") + (rendered.IsOpen() ? part : rendered).Reason());
  // The synthesizer reads the file through the descriptor that was checked,
  // not by a name that could since point elsewhere.
  const QStringList render = {QStringLiteral("-n"),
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
  // The synthesizer plays on after the last event, so its output is bounded
  // by a few seconds more than the piece.
  SToolResult result = CToolRunner::Run(m_tools.m_sFluidsynth, render, LimitsFor(seconds + 30, kRenderedBytesPerSecond),
                                        {source, rendered.Fd()}, cancel);
  if (!result.Succeeded()) return Cannot(QStringLiteral("fluidsynth"), result);

  SMediaInfo wav;
  wav.m_sFormat = QStringLiteral("wav");
  QStringList arguments = InputArguments(wav, rendered.Fd());
  arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-t")
            << QString::number(seconds, 'f', 3) << QStringLiteral("-threads") << QStringLiteral("1")
            << OpusArguments(128) << QStringLiteral("-f") << QStringLiteral("ogg") << FdUrl(part.Fd());
  result = CToolRunner::Run(m_tools.m_sFfmpeg, arguments, LimitsFor(seconds, kSoundBytesPerSecond),
                            {rendered.Fd(), part.Fd()}, cancel);
  if (!result.Succeeded()) return Cannot(QStringLiteral("ffmpeg"), result);
  QString reason;
  if (!CheckOutput(result, false, &reason)) return Cannot(reason);
  if (!part.Publish(target, &reason)) return Cannot(QStringLiteral("the copy cannot be written: ") + reason);
  return Copy(target);
}

SPlayable CMediaPlayableMaker::MakeVideo(int source, const QByteArray& path, const SOutput& output, int box,
                                         const std::atomic<bool>* cancel) const {
  const QByteArray target = output.NameOf("webm");

  SMediaInfo info;
  QString reason;
  if (!CMediaProbe::Probe(m_tools, source, ProbeLimits(), cancel, &info, &reason)) return Cannot(reason);
  if (info.m_nVideo < 0) return Cannot(QStringLiteral("no picture in it"));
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
  // The poster is the most typical frame of the first second, which skips a
  // black first frame of a fade-in.
  const QString posterChain = QStringLiteral("setpts=PTS-STARTPTS,trim=duration=1,scale=%1:%2,setsar=1,thumbnail=25")
                                  .arg(playable.m_nWidth)
                                  .arg(playable.m_nHeight);
  const QString copyChain =
      QStringLiteral("scale=%1:%2:flags=bilinear,setsar=1,format=yuv420p").arg(copyWidth).arg(copyHeight);

  CNewFile posterPart(output.m_folder, poster);
  std::unique_ptr<CNewFile> copyPart;
  if (!asIs) copyPart = std::make_unique<CNewFile>(output.m_folder, target);
  if (!posterPart.IsOpen() || (copyPart && !copyPart->IsOpen()))
    return Cannot(QStringLiteral("the copy cannot be written: ") + (posterPart.IsOpen() ? *copyPart : posterPart).Reason());

  QStringList arguments = InputArguments(info, source);
  std::vector<int> fds = {source, posterPart.Fd()};
  if (asIs) {
    arguments << QStringLiteral("-filter_complex") << picture + posterChain + QStringLiteral("[poster]");
  } else {
    fds.push_back(copyPart->Fd());
    arguments << QStringLiteral("-filter_complex")
              << picture + QStringLiteral("split=2[main][first];[main]") + copyChain +
                     QStringLiteral("[copy];[first]") + posterChain + QStringLiteral("[poster]");
    arguments << QStringLiteral("-map") << QStringLiteral("[copy]");
    if (info.m_nAudio >= 0) arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(info.m_nAudio);
    arguments << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-c:v") << QStringLiteral("libvpx")
              << QStringLiteral("-deadline") << QStringLiteral("realtime") << QStringLiteral("-cpu-used")
              << QStringLiteral("16") << QStringLiteral("-crf") << QStringLiteral("10") << QStringLiteral("-b:v")
              << QStringLiteral("1500k") << OpusArguments(96) << QStringLiteral("-f") << QStringLiteral("webm")
              << FdUrl(copyPart->Fd());
  }
  arguments << QStringLiteral("-map") << QStringLiteral("[poster]") << QStringLiteral("-threads") << QStringLiteral("1")
            << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-c:v") << QStringLiteral("mjpeg")
            << QStringLiteral("-q:v") << QString::number(kPosterQuality) << QStringLiteral("-f")
            << QStringLiteral("mjpeg") << FdUrl(posterPart.Fd());

  const SToolResult result = CToolRunner::Run(
      m_tools.m_sFfmpeg, arguments, LimitsFor(asIs ? 1 : info.m_dDuration, kVideoBytesPerSecond), fds, cancel);
  if (!result.Succeeded()) return Cannot(QStringLiteral("ffmpeg"), result);
  if (!CheckOutput(result, !asIs, &reason)) return Cannot(reason);
  struct stat posterStatus;
  if (::fstat(posterPart.Fd(), &posterStatus) != 0 || posterStatus.st_size == 0)
    return Cannot(QStringLiteral("no poster came out"));
  // The poster goes first: a copy at its final name always has one.
  if (!posterPart.Publish(poster, &reason) || (copyPart && !copyPart->Publish(target, &reason)))
    return Cannot(QStringLiteral("the copy cannot be written: ") + reason);
  playable.m_nResult = asIs ? SPlayable::eAsIs : SPlayable::eCopy;
  playable.m_sPlay = asIs ? path : target;
  return playable;
}
