#pragma once

#include <QByteArray>
#include <vector>

// Reads the file URLs of a text/uri-list as file-system paths.
class CUriList {
 public:
  // The paths in the list's order, percent-decoded to the bytes the file
  // system knows them by. Comments, other schemes and files on other hosts are
  // left out.
  static std::vector<QByteArray> LocalPaths(const QByteArray& uriList);
};
