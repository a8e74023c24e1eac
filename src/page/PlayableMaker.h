#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

// The kind of player a file gets on the page: the page decides it by the
// file's extension, the maker then looks at what the file really holds.
enum EPlayableKind { ePlayableSound = 0, ePlayableVideo = 1 };

// What one file's player plays.
struct SPlayable {
  enum EResult {
    eCannot = 0,  // no player: the file keeps its plain link
    eAsIs = 1,    // browsers play the file itself
    eCopy = 2,    // browsers play the copy made beside the page
  };
  int m_nResult = eCannot;
  QByteArray m_sPlay;    // the file the player plays: the source itself, or the copy
  QByteArray m_sPoster;  // video: a JPEG of its first second, m_nWidth by m_nHeight
  int m_nWidth = 0;      // video: the player's size, inside the box, proportions kept
  int m_nHeight = 0;
  QString m_sReason;  // why there is no player, one line for a diagnostic
};

// Turns a sound or video file into something both Chromium and Firefox play.
//
// `destination` is a path without a suffix; the maker appends its own:
// ".webm" for a video copy, ".ogg", ".wav" or ".mp3" for a sound copy, and
// ".poster.jpg" for a video's poster. The poster depends on the box, so the
// destination should too. Every call makes its files afresh; the caller
// decides what is made already. Files are written under a hidden temporary
// name beside the final one, .NAME.part-PID-N, and renamed when complete, so
// a final name never holds half a copy.
//
// Callable from several threads at once. Each call is bounded in time,
// memory and output size by the maker's own limits; a file that fails, hangs
// or crashes its decoder yields eCannot. A set `cancel` stops the call soon.
class IPlayableMaker {
 public:
  virtual ~IPlayableMaker() = default;

  // The Debian packages the players need and this machine lacks; empty when
  // the option can be used.
  virtual QStringList MissingPackages() const = 0;

  virtual SPlayable MakePlayable(const QByteArray& source, EPlayableKind kind, const QByteArray& destination, int box,
                                 const std::atomic<bool>* cancel = nullptr) const = 0;
};
