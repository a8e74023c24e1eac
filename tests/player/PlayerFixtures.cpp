/*
 * Produces small media files for player tests and measures media files by running ffmpeg and
 * ffprobe. Clip builds an argument list that MakeClip can run, while the MIDI bytes are assembled
 * by hand and need no tool. The measuring functions either parse a tool's text output or average
 * its raw pixels, and report failure through their return value, except Probe, which hands back
 * whatever was filled in. No state is kept between calls, and each ffmpeg run is waited on for at
 * most 60 seconds.
 */
#include "PlayerFixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "TempFolder.h"

// Package names come back separated by spaces; an empty string means nothing is missing.
QString CPlayerFixtures::Missing() { return CPlayerTools::FindInstalled().MissingPackages().join(QLatin1Char(' ')); }

// The temporary file sits in the target's folder, so the rename stays on one filesystem, and keeps
// its extension, from which ffmpeg picks the container. For "/tmp/a/x.mkv" it is
// "/tmp/a/making.mkv".
bool CPlayerFixtures::MakeClip(const QByteArray& path, const QStringList& arguments) {
  // Made under a plain name and renamed, as a name need not be UTF-8.
  const QByteArray making = path.left(path.lastIndexOf('/') + 1) + "making" + path.mid(path.lastIndexOf('.'));
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start(
      QStringLiteral("ffmpeg"),
      QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
          << arguments << QStringLiteral("file:") + QFile::decodeName(making));
  // The rename comes last in the chain, so the wanted name appears only after ffmpeg has ended
  // normally with code 0.
  return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 &&
         ::rename(making.constData(), path.constData()) == 0;
}

QStringList CPlayerFixtures::Clip(const QString& video, const QString& audio, const QString& size) {
  // Order matters to ffmpeg: options before an input describe that input, so both codec choices
  // must follow the last "-i" to apply to the output. The video is 50 frames, 25 a second for 2
  // seconds.
  QStringList arguments = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=%1:rate=25:duration=2").arg(size)};
  if (!audio.isEmpty())
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << QStringLiteral("sine=frequency=440:duration=2") << QStringLiteral("-c:a") << audio;
  arguments << QStringLiteral("-c:v") << video;
  return arguments;
}

// The tempo change makes the length a real check: two beats at 0.5 s plus two at 1 s give 3 s,
// whereas a reader that kept the first tempo would get 2 s.
QByteArray CPlayerFixtures::ThreeSecondMidi() {
  const auto track = [](const QByteArray& events) {
    QByteArray chunk("MTrk");
    // MIDI stores chunk lengths in four bytes, high byte first. The tempo track's 20 bytes of
    // events give 00 00 00 14.
    const quint32 length = events.size();
    chunk.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return chunk + events;
  };
  // 480 ticks a beat; 960 ticks are 0x87 0x40 as a variable-length quantity.
  const QByteArray tempo = QByteArray::fromHex(
      "00FF510307A120"    // tempo 500000 microseconds a beat
      "8740FF51030F4240"  // after two beats, 1000000
      "8740FF2F00");      // end two beats later
  // A chord of two notes, the second note and both note-offs under running
  // status; the tempo track outlasts it, as a piece's silent end does.
  const QByteArray notes = QByteArray::fromHex(
      "00C000"    // piano
      "00903C64"  // note on
      "004064"    // another, running status
      "83603C00"  // a beat later, velocity 0: off
      "004000"
      "00FF2F00");
  // Header chunk: 6 bytes of data, format 1 (tracks played together), 2 tracks, and 0x01E0 = 480
  // ticks a beat.
  const QByteArray file = QByteArray::fromHex("4D546864000000060001000201E0");
  return file + track(tempo) + track(notes);
}

// A file that can't be opened yields a default SMediaInfo; the reason for a failed probe is
// dropped.
SMediaInfo CPlayerFixtures::Probe(const QByteArray& path) {
  SMediaInfo info;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return info;
  QString reason;
  SToolLimits limits;
  CMediaProbe::Probe(CPlayerTools::FindInstalled(), fd, limits, nullptr, &info, &reason);
  ::close(fd);
  return info;
}

bool CPlayerFixtures::ImageSize(const QByteArray& path, int* width, int* height) {
  // Through a descriptor, as a name need not be UTF-8.
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The descriptor is opened close-on-exec, so it is also passed in the last argument: the /dev/fd
  // path works only if ffprobe holds it under the same number.
  const SToolResult result =
      CToolRunner::Run(QStringLiteral("ffprobe"),
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                        QStringLiteral("stream=width,height"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                        QStringLiteral("file:/dev/fd/%1").arg(fd)},
                       SToolLimits(), {fd});
  ::close(fd);
  // One stream prints as "640,360", giving two parts. Any other count is refused, and width and
  // height are then left untouched.
  const QList<QByteArray> parts = result.m_output.trimmed().split(',');
  if (!result.Succeeded() || parts.size() != 2) return false;
  *width = parts[0].toInt();
  *height = parts[1].toInt();
  return true;
}

// Empties the folder but leaves the folder itself in place.
void CPlayerFixtures::RemoveFiles(const QByteArray& folder) {
  for (const QByteArray& name : CTempFolder::ReaddirNames(folder)) {
    const QByteArray path = folder + '/' + name;
    // unlink refuses a directory, which is what leads to the recursion; a symbolic link is removed
    // itself, not followed.
    if (::unlink(path.constData()) != 0) {
      RemoveFiles(path);
      ::rmdir(path.constData());
    }
  }
}

bool CPlayerFixtures::Loudness(const QByteArray& path, double* integrated, double* truePeak) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                          QStringLiteral("-i"), QStringLiteral("file:") + QFile::decodeName(path),
                                          QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"),
                                          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return false;
  // The summary comes last: "I: -16.1 LUFS" and, under "True peak:", "Peak: -2.0 dBFS".
  const QString report = QString::fromUtf8(ffmpeg.readAllStandardError());
  const qsizetype summary = report.lastIndexOf(QStringLiteral("Summary:"));
  if (summary < 0) return false;
  // The filter's progress lines also contain "I:" values, so matching starts at the summary to get
  // the figure for the whole file.
  const QString tail = report.mid(summary);
  static const QRegularExpression loudness(QStringLiteral(R"(I:\s+(-?[0-9.]+) LUFS)"));
  // Silence has a peak of "-inf", which the number pattern alone would not match.
  static const QRegularExpression peak(QStringLiteral(R"(True peak:\s+Peak:\s+(-?[0-9.]+|-inf) dBFS)"));
  const QRegularExpressionMatch i = loudness.match(tail);
  const QRegularExpressionMatch p = peak.match(tail);
  if (!i.hasMatch() || !p.hasMatch()) return false;
  *integrated = i.captured(1).toDouble();
  *truePeak = p.captured(1).toDouble();
  return true;
}

// Returns the mean over all pixels of all frames, from 0 (black) to 255 (white); -1 lies outside
// that range and so can mark failure.
double CPlayerFixtures::MeanBrightness(const QByteArray& path) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                QStringLiteral("file:") + QFile::decodeName(path), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-")});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return -1;
  const QByteArray pixels = ffmpeg.readAllStandardOutput();
  if (pixels.isEmpty()) return -1;
  double sum = 0;
  // char may be signed, and a white pixel, 0xFF, would then add -1 instead of 255.
  for (char pixel : pixels) sum += static_cast<unsigned char>(pixel);
  return sum / pixels.size();
}
