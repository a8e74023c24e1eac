#include <QString>
#include <cstdio>

#include "app/ActivationFile.h"

// Writes the bus's service file for an installed program, so that the
// package's file says exactly what the program itself would write.
// Usage: pemtar-activation-file PROGRAM DATAFOLDER; prints the file's path.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pemtar-activation-file PROGRAM DATAFOLDER\n", stderr);
    return 2;
  }
  const QString path = CActivationFile::PathUnder(QString::fromLocal8Bit(argv[2]));
  if (!CActivationFile::WriteTo(path, CActivationFile::Contents(QString::fromLocal8Bit(argv[1])))) {
    std::fprintf(stderr, "pemtar-activation-file: cannot write %s\n", path.toLocal8Bit().constData());
    return 1;
  }
  std::printf("%s\n", path.toLocal8Bit().constData());
  return 0;
}
