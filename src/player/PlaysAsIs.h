#pragma once

#include <QByteArray>
#include <QString>

struct SMediaInfo;

// What browsers play as it is. Browsers on Linux take a file's kind from its
// suffix as much as from its bytes, so a file plays as it is only under the
// suffix of what it holds, and only with codings every build of both
// decodes itself: none that waits for the system's own FFmpeg libraries, as
// H.264 and AAC do in Firefox.
class CPlaysAsIs {
 public:
  // `extension` is the file's own, in lower case.
  static bool Sound(const SMediaInfo& info, const QByteArray& extension);
  static bool Video(const SMediaInfo& info, const QByteArray& extension);
  // PCM that browsers play inside WAV.
  static bool IsPcmBrowsersPlay(const QString& codec);
  // The suffix of a sound copied unchanged because browsers play what it
  // holds under that suffix, as MP3 or PCM WAV under another name; empty
  // for a sound that must be encoded.
  static QByteArray UnchangedCopySuffix(const SMediaInfo& info);
};
