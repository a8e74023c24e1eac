#pragma once

#include <QByteArray>

// What the workers' decoders and libraries print about a file reaches
// standard error as one of the program's own lines, "FILE: LINE" after the
// program's name, and only the first for each file, whichever worker read
// it: a hostile file can have a library print without end. Safe from
// several threads at once.
class CFileMessages {
 public:
  // Passes `line` on for `source`, unless it is empty or `source` has had
  // its line.
  static void Tell(const QByteArray& source, const QByteArray& line);
};
