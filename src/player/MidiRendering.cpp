/*
 * Builds the command lines that turn a MIDI file into Ogg Opus, and reads the report that links
 * them; it starts no process itself. Render's WAV is the input of both Measure and Encode, and
 * what Measure's run prints goes through MeasuredLoudness into Encode's filter options. Both
 * passes need the same `seconds`, or the measures describe a different stretch from the one
 * encoded.
 */
#include "player/MidiRendering.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "player/MediaProbe.h"
#include "player/PlayerArguments.h"

namespace {

// EBU R128 loudness of ordinary music, with room below full scale for the
// peaks that lossy coding adds.
QString LoudnessFilter() { return QStringLiteral("loudnorm=I=-16:TP=-1.5:LRA=11"); }

// Enough of a probe result for Input, which reads only the format name and forces that demuxer.
SMediaInfo Wave() {
  SMediaInfo wav;
  wav.m_sFormat = QStringLiteral("wav");
  return wav;
}

}  // namespace

QStringList CMidiRendering::Render(const QString& soundFont, int rendered, int source) {
  return {QStringLiteral("-f"),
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
          QStringLiteral("/dev/fd/%1").arg(rendered),
          soundFont,
          QStringLiteral("/dev/fd/%1").arg(source)};
}

QStringList CMidiRendering::Measure(int rendered, double seconds) {
  QStringList measure = CPlayerArguments::Input(Wave(), rendered);
  // loudnorm prints its report at info level, which Input's "error" would hide. The replacement
  // relies on that word being in Input's list.
  measure.replace(measure.indexOf(QStringLiteral("error")), QStringLiteral("info"));
  measure << QStringLiteral("-nostats") << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-t")
          << QString::number(seconds, 'f', 3) << QStringLiteral("-af")
          << LoudnessFilter() + QStringLiteral(":print_format=json") << QStringLiteral("-f") << QStringLiteral("null")
          << QStringLiteral("-");
  return measure;
}

QString CMidiRendering::MeasuredLoudness(const QByteArray& errors) {
  // Other log lines may come before the report, and it has no nested braces, so the last pair
  // encloses it. `close < open` also covers a missing closing brace.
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
    // The report holds its numbers as strings: "-30.12" for input_i ends up as
    // ":measured_I=-30.12".
    const double value = report.value(QLatin1String(measure[0])).toString().toDouble(&ok);
    // Silence measures as minus infinity, which the filter does not take.
    if (!ok || !std::isfinite(value)) return QString();
    options += QStringLiteral(":%1=%2").arg(QLatin1String(measure[1])).arg(value, 0, 'f', 2);
  }
  return options + QStringLiteral(":linear=true");
}

QStringList CMidiRendering::Encode(int rendered, double seconds, const QString& measured, int part) {
  QStringList arguments = CPlayerArguments::Input(Wave(), rendered);
  // Empty measures select anull, which passes the sound through unchanged. loudnorm can put out
  // 192 kHz when it adjusts the gain as it goes, so -ar brings the result back to a rate Opus
  // takes.
  arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-t")
            << QString::number(seconds, 'f', 3) << QStringLiteral("-threads") << QStringLiteral("1")
            << QStringLiteral("-af") << (measured.isEmpty() ? QStringLiteral("anull") : LoudnessFilter() + measured)
            << QStringLiteral("-ar") << QStringLiteral("48000") << CPlayerArguments::Opus(128) << QStringLiteral("-f")
            << QStringLiteral("ogg") << CPlayerArguments::FdUrl(part);
  return arguments;
}
