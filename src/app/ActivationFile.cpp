#include "app/ActivationFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/AutomationNames.h"

namespace {

// The bus splits Exec as a shell would, so a path with a space or a quote in
// it goes in single quotes. The file itself reads a backslash as the start of
// an escape, so every backslash is doubled after the quoting.
QByteArray ShellWord(const QByteArray& word) {
  bool plain = !word.isEmpty();
  for (const char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      QByteArray("/._-+,:@").contains(c) || static_cast<unsigned char>(c) >= 0x80;
    if (!safe) plain = false;
  }
  if (plain) return word;
  QByteArray quoted = word;
  quoted.replace('\'', "'\\''");
  quoted = '\'' + quoted + '\'';
  // Every backslash, the path's own included, is doubled for the file.
  return quoted.replace('\\', "\\\\");
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The line the bus starts the program with, or empty when there is none.
QByteArray ExecLine(const QByteArray& contents) {
  for (const QByteArray& line : contents.split('\n')) {
    if (line.startsWith("Exec=")) return line.trimmed();
  }
  return {};
}

bool SystemFileStarts(const QByteArray& exec) {
  const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    if (folder == own) continue;
    if (ExecLine(ReadAll(CActivationFile::PathUnder(folder))) == exec) return true;
  }
  return false;
}

}  // namespace

QString CActivationFile::PathUnder(const QString& dataFolder) {
  return dataFolder + QStringLiteral("/dbus-1/services/%1.service").arg(QLatin1String(AutomationNames::kBusName));
}

QString CActivationFile::Path() {
  return PathUnder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QByteArray CActivationFile::Contents(const QString& program) {
  return QByteArray("[D-BUS Service]\nName=") + AutomationNames::kBusName + "\nExec=" + ShellWord(program.toUtf8()) +
         " -Automation\n";
}

bool CActivationFile::WriteTo(const QString& path, const QByteArray& contents) {
  if (QFileInfo::exists(path) && ReadAll(path) == contents) return true;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(contents);
  return file.commit();
}

bool CActivationFile::Write(const QString& program) {
  const QString path = Path();
  const QByteArray contents = Contents(program);
  // The user's file would hide the system's, so whatever it names goes.
  if (SystemFileStarts(ExecLine(contents))) return !QFileInfo::exists(path) || QFile::remove(path);
  return WriteTo(path, contents);
}
