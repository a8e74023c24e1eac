#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

class INewFileFolder;

// The kind of player a file gets on the page: the page decides it by the
// file's extension, the maker then looks at what the file really holds.
enum EPlayableKind { ePlayableSound = 0, ePlayableVideo = 1 };

// What one file's player plays.
struct SPlayable {
  enum EResult {
    eCannot = 0,  // no player: the file keeps its plain link
    eAsIs = 1,    // browsers play the file itself
    eCopy = 2,    // browsers play the copy made beside the page
    // the folder could not take the copy, as when the disk is full: the
    // reason is the system's, and the job fails rather than lose the player
    eWriteFailed = 3,
    // a tool could not be started, as when this process is out of
    // descriptors or processes: the reason is the system's, and the job
    // fails, as the file would get its player on a machine with more to
    // spare
    eNotRun = 4,
  };
  int m_nResult = eCannot;
  QByteArray m_sPlay;    // what the player plays: the source's path, or the copy's name in the folder
  QByteArray m_sPoster;  // video: its poster's name in the folder, a JPEG m_nWidth by m_nHeight
  int m_nWidth = 0;      // video: the player's size, inside the box, proportions kept
  int m_nHeight = 0;
  QString m_sReason;  // why there is no player, one line for a diagnostic
};

// Turns a sound or video file into something both Chromium and Firefox play.
//
// The maker writes its files through `folder`, each whole before it has its
// name: a copy as KEY.SUFFIX (".webm" for video, ".ogg", ".wav" or ".mp3"
// for sound) and a video's poster as KEY_WxH.poster.jpg, published before its
// copy, so a copy at its name always has its poster. Every call makes its
// files afresh; the caller decides what is made already.
//
// Callable from several threads at once. Each call is bounded in time,
// memory and output size by the maker's own limits; a file that fails, hangs
// or crashes its decoder yields eCannot. A copy counts only when it is whole.
// A set `cancel` stops the call soon.
class IPlayableMaker {
 public:
  virtual ~IPlayableMaker() = default;

  // The Debian packages the players need and this machine lacks; empty when
  // the option can be used.
  virtual QStringList MissingPackages() const = 0;

  // `source` is the file at `sourcePath`, opened by OpenSourceFile; the tools
  // read it through that descriptor alone. `key` is what the files' names
  // start with.
  virtual SPlayable MakePlayable(int source, const QByteArray& sourcePath, EPlayableKind kind, INewFileFolder& folder,
                                 const QByteArray& key, int box, const std::atomic<bool>* cancel = nullptr) const = 0;
};
