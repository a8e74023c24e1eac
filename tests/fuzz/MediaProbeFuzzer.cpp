/*
 * Feeds arbitrary bytes to CMediaProbe::Parse as if they were ffprobe's JSON, and stops quietly
 * when they are refused. A result that is accepted must keep to its ranges. It is then written
 * back as JSON by Written, parsed a second time and compared field by field, so what Parse reports
 * must follow from the fields written there.
 */
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "FuzzCheck.h"
#include "player/MediaProbe.h"

namespace {

// What ffprobe would print for exactly what was found.
QByteArray Written(const SMediaInfo& info) {
  QJsonObject format{{QStringLiteral("format_name"), info.m_sFormat}, {QStringLiteral("probe_score"), info.m_nScore}};
  // Seventeen significant digits bring a double back exactly, so operator== may compare without
  // tolerance. An unknown duration, -1, is left out and must read as -1 again.
  if (info.m_dDuration > 0) format[QStringLiteral("duration")] = QString::number(info.m_dDuration, 'g', 17);
  QJsonArray streams;
  if (info.m_nAudio >= 0) {
    streams.append(QJsonObject{{QStringLiteral("index"), info.m_nAudio},
                               {QStringLiteral("codec_type"), QStringLiteral("audio")},
                               {QStringLiteral("codec_name"), info.m_sAudioCodec}});
  }
  if (info.m_nVideo >= 0) {
    // The size goes out without a pixel shape or rotation, since it is the shown size already and
    // would otherwise be changed twice.
    streams.append(QJsonObject{
        {QStringLiteral("index"), info.m_nVideo},
        {QStringLiteral("codec_type"), QStringLiteral("video")},
        {QStringLiteral("codec_name"), info.m_sVideoCodec},
        {QStringLiteral("width"), info.m_nWidth},
        {QStringLiteral("height"), info.m_nHeight},
        {QStringLiteral("field_order"), info.m_bInterlaced ? QStringLiteral("tt") : QStringLiteral("progressive")}});
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("format"), format}, {QStringLiteral("streams"), streams}}).toJson();
}

bool operator==(const SMediaInfo& a, const SMediaInfo& b) {
  return a.m_sFormat == b.m_sFormat && a.m_nScore == b.m_nScore && a.m_dDuration == b.m_dDuration &&
         a.m_nAudio == b.m_nAudio && a.m_sAudioCodec == b.m_sAudioCodec && a.m_nVideo == b.m_nVideo &&
         a.m_sVideoCodec == b.m_sVideoCodec && a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight &&
         a.m_bInterlaced == b.m_bInterlaced;
}

}  // namespace

// What is found is sane, and found again, the same, in ffprobe's own
// printing of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  SMediaInfo info;
  if (!CMediaProbe::Parse(json, &info)) return 0;
  FUZZ_CHECK(!info.m_sFormat.isEmpty() && !info.m_sFormat.contains(QLatin1Char(',')));
  FUZZ_CHECK(info.m_dDuration == -1 || (std::isfinite(info.m_dDuration) && info.m_dDuration > 0));
  FUZZ_CHECK(info.m_nAudio >= -1 && info.m_nVideo >= -1);
  // A video stream without a usable size must not be reported at all.
  if (info.m_nVideo >= 0) FUZZ_CHECK(info.m_nWidth > 0 && info.m_nHeight > 0);
  SMediaInfo again;
  FUZZ_CHECK(CMediaProbe::Parse(Written(info), &again));
  FUZZ_CHECK(again == info);
  return 0;
}
