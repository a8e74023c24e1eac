#pragma once

#include <QByteArray>
#include <vector>

class QMimeData;

// Reads the file URLs of a text/uri-list as file-system paths.
class CUriList {
 public:
  // The paths in the list's order, percent-decoded to the bytes the file
  // system knows them by. Comments, other schemes and files on other hosts are
  // left out.
  static std::vector<QByteArray> LocalPaths(const QByteArray& uriList);
  // The paths of a drop, or of files copied in a file manager: its
  // text/uri-list, or else GNOME's x-special/gnome-copied-files, the same
  // list after a first line of "copy" or "cut".
  static std::vector<QByteArray> PathsOf(const QMimeData* data);
};
