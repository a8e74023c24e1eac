#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "platform/FolderEntry.h"
#include "platform/FolderId.h"

// One folder held open. A scan reads it and opens its subfolders by name,
// so a folder is reached however long its path has grown.
class IFolder {
 public:
  virtual ~IFolder() = default;
  virtual SFolderId Id() const = 0;
  // Appends the entries in the system's order, "." and ".." left out. False,
  // with the system's reason, when reading stopped; what was read stays.
  virtual bool ReadEntries(std::vector<SFolderEntry>* entries, QString* reason) = 0;
  // A subfolder by its name, following links. Null, with the system's
  // reason, when it cannot be opened and read.
  virtual std::unique_ptr<IFolder> OpenSubfolder(const QByteArray& name, QString* reason) = 0;
};
