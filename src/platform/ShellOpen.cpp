#include "platform/ShellOpen.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

bool OpenWithDesktop(const QByteArray& fullPath) {
  // An argument vector, never a shell line: the path is data, whatever it holds.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QFile::decodeName(fullPath)});
}
