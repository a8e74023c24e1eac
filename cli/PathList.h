#pragma once

#include <QByteArray>
#include <QString>

#include "page/FileList.h"

// A list of paths as find and xargs pass them: one to a line, or each ended
// by NUL, since a name may hold a newline. The paths are bytes as listed.
class CPathList {
 public:
  // `source` "-" is standard input. Appends the listed paths to `paths` in
  // their order, skipping empty entries; false, with `*error`, when the list
  // cannot be read or a newline list holds a NUL byte.
  static bool Read(const QByteArray& source, char separator, CFileList* paths, QString* error);
};
