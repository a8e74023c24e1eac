#pragma once

#include <QByteArray>
#include <QString>

// The session bus's service file that names this program as the one to start
// for Pemtar.Application, under the user's data folder.
class CActivationFile {
 public:
  static QString Path();
  // The file's text for the program at `program`, an absolute path.
  static QByteArray Contents(const QString& program);
  // Leaves a file that already says the same untouched.
  static bool Write(const QString& program);
};
