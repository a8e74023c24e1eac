#include "platform/ShellOpen.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

bool OpenWithDesktop(const QString& path) {
  // An argument vector, never a shell line: the path is data, whatever it holds.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()});
}
