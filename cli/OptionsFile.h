#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Arguments kept in a file, one to a line as they would be typed one by
// one, so a name with spaces needs no quotes: a service's options come this
// way. Empty lines and lines that begin with '#' are skipped.
class COptionsFile {
 public:
  static constexpr const char* kOption = "--options-file";

  // Puts each file's arguments where its `--options-file FILE` (or
  // `--options-file=FILE`) stood, up to a "--". False, with `*error`, for
  // a file that cannot be read, or that names one of its own.
  static bool Expand(std::vector<QByteArray>* arguments, QString* error);
};
