#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class IFileSystem;
class IOutputFile;
class IProgressWindow;

// Opens the page for writing on a thread of its own. Opening a named pipe
// waits for its reader, and a hung network mount waits for ever; meanwhile
// the progress window keeps taking events and Cancel, which ends the wait at
// once with nothing written.
class CBackgroundOpener {
 public:
  // The file, or null with the system's reason; null with `bCancelled` set
  // when the user cancelled the wait.
  static std::unique_ptr<IOutputFile> Open(IFileSystem& fileSystem, const QByteArray& path, IProgressWindow& progress,
                                           QString* reason, bool* bCancelled);
};
