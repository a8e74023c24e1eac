/*
 * Runs ffprobe on an open descriptor and turns its JSON report into an SMediaInfo. Probe builds
 * the command line, passes the tool's output to Parse and then refuses a detection below
 * kSureScore. Parse takes the first usable stream of each kind, reading an index of -1 as not
 * found yet, so it needs a freshly reset SMediaInfo. Nothing is kept between calls.
 */
#include "player/MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

#include "player/PlayerTools.h"

namespace {

// Rotation in degrees from the display matrix, or the older rotate tag.
int RotationOf(const QJsonObject& stream) {
  const QJsonArray sideData = stream.value(QStringLiteral("side_data_list")).toArray();
  for (const QJsonValue& entry : sideData) {
    const QJsonValue rotation = entry.toObject().value(QStringLiteral("rotation"));
    // Only a quarter turn matters; a huge or odd number from a damaged
    // file must not overflow on the way.
    if (rotation.isDouble()) {
      const double degrees = rotation.toDouble();
      // The remainder keeps its sign and stays under a full turn, so 450 becomes 90 and -90 stays
      // -90, and qRound gets a value that fits an int.
      return std::isfinite(degrees) ? qRound(std::fmod(degrees, 360.0)) : 0;
    }
  }
  return stream.value(QStringLiteral("tags")).toObject().value(QStringLiteral("rotate")).toString().toInt() % 360;
}

// Pixel width over pixel height, so "64:45" gives about 1.42. A missing, malformed or zero ratio,
// or one outside 0.1 to 10, counts as square pixels.
double ShapeOf(const QJsonObject& stream) {
  const QStringList parts = stream.value(QStringLiteral("sample_aspect_ratio")).toString().split(QLatin1Char(':'));
  if (parts.size() != 2) return 1;
  const double across = parts[0].toDouble(), down = parts[1].toDouble();
  if (across <= 0 || down <= 0) return 1;
  const double shape = across / down;
  return (shape > 0.1 && shape < 10) ? shape : 1;
}

}  // namespace

// CPlayerArguments::Input passes the same list to ffmpeg, so a conversion opens its source under
// the same restriction as the probe.
QString CMediaProbe::AllowedFormats() {
  return QStringLiteral(
      "mp3,wav,w64,aiff,flac,ogg,aac,ac3,eac3,au,caf,amr,mpeg,mpegts,mpegvideo,avi,mov,matroska,asf,flv,dv");
}

bool CMediaProbe::Parse(const QByteArray& json, SMediaInfo* info) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject format = document.object().value(QStringLiteral("format")).toObject();
  // ffprobe lists a demuxer's aliases, as in "mov,mp4,m4a"; the first is enough for the -f that
  // later forces the same demuxer.
  info->m_sFormat = format.value(QStringLiteral("format_name")).toString().section(QLatin1Char(','), 0, 0);
  info->m_nScore = format.value(QStringLiteral("probe_score")).toInt();
  bool known = false;
  // ffprobe writes the duration as a JSON string. Missing, zero or unreadable, it becomes -1 for
  // unknown.
  const double duration = format.value(QStringLiteral("duration")).toString().toDouble(&known);
  info->m_dDuration = (known && std::isfinite(duration) && duration > 0) ? duration : -1;

  const QJsonArray streams = document.object().value(QStringLiteral("streams")).toArray();
  for (const QJsonValue& value : streams) {
    const QJsonObject stream = value.toObject();
    const QString type = stream.value(QStringLiteral("codec_type")).toString();
    const int index = stream.value(QStringLiteral("index")).toInt(-1);
    if (index < 0) continue;
    if (type == QLatin1String("audio") && info->m_nAudio < 0) {
      info->m_nAudio = index;
      info->m_sAudioCodec = stream.value(QStringLiteral("codec_name")).toString();
    } else if (type == QLatin1String("video") && info->m_nVideo < 0) {
      const QJsonObject disposition = stream.value(QStringLiteral("disposition")).toObject();
      // Skipped before m_nVideo is set, so that a real video stream after the cover picture is
      // still found.
      if (disposition.value(QStringLiteral("attached_pic")).toInt() == 1) continue;
      const int width = stream.value(QStringLiteral("width")).toInt();
      const int height = stream.value(QStringLiteral("height")).toInt();
      const double shapedWidth = std::round(width * ShapeOf(stream));
      // Checked before the cast below, since a huge width stretched almost tenfold by its pixel
      // shape would not fit an int.
      if (width <= 0 || height <= 0 || shapedWidth > std::numeric_limits<int>::max()) continue;
      info->m_nVideo = index;
      info->m_sVideoCodec = stream.value(QStringLiteral("codec_name")).toString();
      int shownWidth = qMax(1, static_cast<int>(shapedWidth));
      int shownHeight = height;
      // 90, -90 and 270 all leave 90 here, so 1920 by 1080 is shown as 1080 by 1920. The swap
      // comes after the pixel shape, which applies to the stored width.
      if (std::abs(RotationOf(stream)) % 180 == 90) std::swap(shownWidth, shownHeight);
      info->m_nWidth = shownWidth;
      info->m_nHeight = shownHeight;
      const QString order = stream.value(QStringLiteral("field_order")).toString();
      info->m_bInterlaced = order == QLatin1String("tt") || order == QLatin1String("bb") ||
                            order == QLatin1String("tb") || order == QLatin1String("bt");
    }
  }
  return !info->m_sFormat.isEmpty();
}

// `*reason` is written only on failure. `*info` is left alone when the run itself fails, but is
// already overwritten when the format or score check refuses the file.
bool CMediaProbe::Probe(const CPlayerTools& tools, int fd, const SToolLimits& limits, const std::atomic<bool>* cancel,
                        SMediaInfo* info, QString* reason, bool* bNotRun) {
  const QStringList arguments = {QStringLiteral("-hide_banner"),
                                 QStringLiteral("-v"),
                                 QStringLiteral("error"),
                                 QStringLiteral("-protocol_whitelist"),
                                 QStringLiteral("file"),
                                 QStringLiteral("-format_whitelist"),
                                 AllowedFormats(),
                                 QStringLiteral("-show_format"),
                                 QStringLiteral("-show_streams"),
                                 QStringLiteral("-of"),
                                 QStringLiteral("json"),
                                 QStringLiteral("-i"),
                                 QStringLiteral("file:/dev/fd/%1").arg(fd)};
  const SToolResult result = CToolRunner::Run(tools.m_sFfprobe, arguments, limits, {fd}, cancel);
  // Set before the first return, so the caller can rely on it whether the probe succeeds or not.
  if (bNotRun) *bNotRun = result.m_nOutcome == SToolResult::eNotStarted;
  if (!result.Succeeded()) {
    *reason = QStringLiteral("ffprobe ") + result.Describe();
    return false;
  }
  *info = SMediaInfo();
  if (!Parse(result.m_output, info)) {
    *reason = QStringLiteral("ffprobe gave no format");
    return false;
  }
  if (info->m_nScore < kSureScore) {
    *reason = QStringLiteral("not recognisably %1").arg(info->m_sFormat);
    return false;
  }
  return true;
}
