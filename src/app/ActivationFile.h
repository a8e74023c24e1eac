#pragma once

#include <QByteArray>
#include <QString>

// The session bus's service file that names this program as the one to start
// for Pemtar.Application, under the user's data folder.
class CActivationFile {
 public:
  // The file under `dataFolder`, a folder the bus reads its service files from
  // the dbus-1/services folder of.
  static QString PathUnder(const QString& dataFolder);
  // The user's own file.
  static QString Path();
  // The file's text for the program at `program`, an absolute path.
  static QByteArray Contents(const QString& program);
  // Writes the file at `path`, creating its folders; a file that already
  // says the same is left untouched.
  static bool WriteTo(const QString& path, const QByteArray& contents);
  // Writes the user's file, unless a file of the system's data folders
  // already starts the same program: the bus reads those as well, and a
  // copy in the home folder would outlive the installed program. Then the
  // user's file, which would take precedence, is removed instead.
  static bool Write(const QString& program);
};
