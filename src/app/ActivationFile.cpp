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

}  // namespace

QString CActivationFile::Path() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/dbus-1/services/%1.service").arg(QLatin1String(AutomationNames::kBusName));
}

QByteArray CActivationFile::Contents(const QString& program) {
  return QByteArray("[D-BUS Service]\nName=") + AutomationNames::kBusName + "\nExec=" + ShellWord(program.toUtf8()) +
         " -Automation\n";
}

bool CActivationFile::Write(const QString& program) {
  const QString path = Path();
  const QByteArray contents = Contents(program);
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents) return true;
  existing.close();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(contents);
  return file.commit();
}
