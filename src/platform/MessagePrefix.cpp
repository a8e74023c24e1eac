#include "platform/MessagePrefix.h"

#include <unistd.h>

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <cerrno>

#include "platform/DescriptorIo.h"

namespace {

// Set once, before the handler is installed, and only read after.
QString g_sName;

void WriteNamed(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // qFormatLogMessage keeps the category ("qt.gui.imageio.jpeg: ...") and
  // honours QT_MESSAGE_PATTERN, as Qt's own handler does.
  const QByteArray bytes = (CMessagePrefix::Named(g_sName, qFormatLogMessage(type, context, message)) +
                            QLatin1Char('\n')).toUtf8();
  WriteAll(STDERR_FILENO, bytes);
}

}  // namespace

QString CMessagePrefix::Named(const QString& name, const QString& text) {
  const QString prefix = name + QStringLiteral(": ");
  QString lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    lines += prefix + line + QLatin1Char('\n');
  }
  lines.chop(1);
  return lines;
}

void CMessagePrefix::InstallForQt(const QString& name) {
  g_sName = name;
  qInstallMessageHandler(WriteNamed);
}
