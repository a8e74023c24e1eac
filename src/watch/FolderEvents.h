#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

// What happened to one name in a watched folder, or to the watched folder or
// file itself, in the system's terms made plain.
struct SFolderEvent {
  enum EKind : quint32 {
    kAdded = 1 << 0,      // a name made: a new file, folder or link
    kRemoved = 1 << 1,    // a name gone
    kMovedIn = 1 << 2,    // a name renamed into the folder
    kMovedOut = 1 << 3,   // a name renamed out of it
    kWritten = 1 << 4,    // a file written to, and maybe still open
    kClosed = 1 << 5,     // a file closed after writing
    kChanged = 1 << 6,    // its status changed: times, mode, owner, links
    kSelfGone = 1 << 7,   // the watched folder or file itself removed, renamed or unmounted
    kUnwatched = 1 << 8,  // the watch ended, by the system or by Remove
    kOverflow = 1 << 9,   // events were lost: only a full look tells what changed
  };
  int m_watch = -1;
  quint32 m_kinds = 0;
  bool m_bFolder = false;  // the name is a folder's
  quint32 m_cookie = 0;    // pairs a rename's two halves
  QByteArray m_name;       // empty for the watched folder or file itself
};

// The system's notices of changes in folders and files, one descriptor that
// becomes readable when some are waiting. Nothing runs while none come.
class IFolderEvents {
 public:
  enum class EAdd { Added, LimitReached, Failed };

  virtual ~IFolderEvents() = default;
  // False where the system gives no notices at all; WhyNot says why.
  virtual bool IsOpen() const = 0;
  virtual QString WhyNot() const = 0;
  // Readable when events are waiting; -1 when not open.
  virtual int Descriptor() const = 0;
  // Starts watching the folder (or the file) at `path`, following a link,
  // and gives its watch; the same object reached by two paths has one
  // watch. LimitReached when the system allows this user no more watches.
  virtual EAdd Add(const QByteArray& path, bool bFolder, int* watch, QString* reason) = 0;
  virtual void Remove(int watch) = 0;
  // Appends the events waiting, without waiting for any.
  virtual void Read(std::vector<SFolderEvent>* events) = 0;
  // One line that says the limit was reached and how to raise it.
  virtual QString LimitText() const = 0;
  // True when changes to `path` made elsewhere (another machine on a
  // network share, a FUSE server's own source) give no events here.
  virtual bool MissesOutsideChanges(const QByteArray& path) const = 0;
};

// This system's notices. `maxWatches` above 0 makes them act as if the
// system allowed no more than that many watches, so the fallback can be
// tried without changing the system's limit.
std::unique_ptr<IFolderEvents> OpenFolderEvents(int maxWatches = 0);
