/*
 * Prints the first message about each file as a warning and remembers that file until the process
 * ends.
 */
#include "media/FileMessages.h"

#include <QFile>
#include <QSet>
#include <QDebug>
#include <mutex>

void CFileMessages::Tell(const QByteArray& source, const QByteArray& line) {
  if (line.isEmpty()) return;
  static std::mutex mutex;
  static QSet<QByteArray> told;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (told.contains(source)) return;
    // Marked under the same lock as the test, so two threads cannot both print.
    told.insert(source);
  }
  qWarning().noquote() << QFile::decodeName(source) + QStringLiteral(": ") + QString::fromUtf8(line);
}
