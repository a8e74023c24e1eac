/*
 * Copies a file list's views into strings of their own, and prints a list for failure messages as
 * {"a", "b"}, each entry escaped by the byte-array printer in QtPrinters.h.
 */
#pragma once

#include <QByteArray>
#include <ostream>
#include <vector>

#include "QtPrinters.h"
#include "page/FileList.h"

// A file list as owned strings, for comparing, sorting and keeping.
inline std::vector<QByteArray> PathsOf(const CFileList& list) {
  std::vector<QByteArray> paths;
  paths.reserve(list.size());
  for (QByteArrayView entry : list) paths.push_back(entry.toByteArray());
  return paths;
}

inline void PrintTo(const CFileList& list, std::ostream* os) {
  *os << '{';
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) *os << ", ";
    PrintTo(list.at(i).toByteArray(), os);
  }
  *os << '}';
}
