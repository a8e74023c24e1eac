#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "platform/FileStatus.h"
#include "platform/Folder.h"
#include "platform/FolderId.h"
#include "platform/OutputFile.h"

// The file system calls of the core, on byte paths.
class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // True when its calls may be made on several threads at once.
  virtual bool IsThreadSafe() const { return false; }
  // stat following links: true for a folder, with its id.
  virtual bool IsFolder(const QByteArray& path, SFolderId* id) = 0;
  // Null, with the system's reason, when the folder cannot be opened and read.
  virtual std::unique_ptr<IFolder> OpenFolder(const QByteArray& path, QString* reason) = 0;
  virtual bool GetStatus(const QByteArray& path, SFileStatus* status) = 0;
  // Makes the folder at `path` and those missing on the way to it. True when
  // it stands there afterwards, made now or before; false with the reason.
  virtual bool MakeFolder(const QByteArray& path, QString* reason) = 0;
  // Null, with the reason, when the file cannot be opened for writing.
  virtual std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) = 0;
};

// The real file system of this machine.
IFileSystem& SystemFileSystem();
