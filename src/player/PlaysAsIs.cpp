/*
 * Matches a probe's format and codec names, and the file's suffix, against fixed lists of what
 * browsers play. Whatever is not listed is refused, so an unknown coding is never taken as
 * playable.
 */
#include "player/PlaysAsIs.h"

#include <initializer_list>

#include "player/MediaProbe.h"

namespace {

bool IsOneOf(const QString& value, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (value == QLatin1String(name)) return true;
  return false;
}

// Compares whole values and minds case, so "MP3" does not match "mp3".
bool IsOneOf(const QByteArray& value, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (value == name) return true;
  return false;
}

}  // namespace

// Sound and UnchangedCopySuffix both ask here, so they agree on which WAV files need no encoding;
// pcm_f32le, for one, is refused by both.
bool CPlaysAsIs::IsPcmBrowsersPlay(const QString& codec) {
  return codec == QLatin1String("pcm_s16le") || codec == QLatin1String("pcm_u8") || codec == QLatin1String("pcm_s24le");
}

bool CPlaysAsIs::Sound(const SMediaInfo& info, const QByteArray& extension) {
  const QString& format = info.m_sFormat;
  const QString& codec = info.m_sAudioCodec;
  if (format == QLatin1String("mp3")) return codec == QLatin1String("mp3") && extension == "mp3";
  if (format == QLatin1String("wav")) return IsPcmBrowsersPlay(codec) && extension == "wav";
  if (format == QLatin1String("flac")) return codec == QLatin1String("flac") && extension == "flac";
  if (format == QLatin1String("ogg"))
    return IsOneOf(codec, {"opus", "vorbis", "flac"}) && IsOneOf(extension, {"ogg", "oga", "opus"});
  // The suffix decides here too: Opus in Matroska passes as "webm" but not as "mkv".
  if (format == QLatin1String("matroska")) return IsOneOf(codec, {"opus", "vorbis"}) && extension == "webm";
  if (format == QLatin1String("mov"))
    return IsOneOf(codec, {"opus", "flac", "mp3"}) && IsOneOf(extension, {"mp4", "m4a"});
  return false;
}

bool CPlaysAsIs::Video(const SMediaInfo& info, const QByteArray& extension) {
  const QString& video = info.m_sVideoCodec;
  const QString& audio = info.m_sAudioCodec;
  // A negative m_nAudio skips the audio check, so a video without sound is not refused for its
  // empty codec.
  if (info.m_sFormat == QLatin1String("matroska") && extension == "webm")
    return IsOneOf(video, {"vp8", "vp9", "av1"}) && (info.m_nAudio < 0 || IsOneOf(audio, {"opus", "vorbis"}));
  if (info.m_sFormat == QLatin1String("mov") && IsOneOf(extension, {"mp4", "m4v"}))
    return IsOneOf(video, {"vp9", "av1"}) && (info.m_nAudio < 0 || IsOneOf(audio, {"opus", "flac", "mp3"}));
  return false;
}

// Ignores the file's own suffix: pcm_s16le in WAV named "dat" fails Sound but gets "wav" here.
// FLAC gets an empty suffix even where Sound accepts it.
QByteArray CPlaysAsIs::UnchangedCopySuffix(const SMediaInfo& info) {
  if (info.m_sFormat == QLatin1String("mp3") && info.m_sAudioCodec == QLatin1String("mp3")) return "mp3";
  if (info.m_sFormat == QLatin1String("wav") && IsPcmBrowsersPlay(info.m_sAudioCodec)) return "wav";
  return QByteArray();
}
