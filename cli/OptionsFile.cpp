/*
 * Copies the arguments into a second list, putting the lines of each named file where its option
 * stood. The caller's list is swapped only after the whole pass, so an error leaves it unchanged.
 */
#include "OptionsFile.h"

#include <QFile>

namespace {

constexpr qint64 kMostBytes = 1 << 20;

}  // namespace

bool COptionsFile::Expand(std::vector<QByteArray>* arguments, QString* error) {
  const QByteArray option(kOption);
  std::vector<QByteArray> expanded;
  bool bOptionsDone = false;
  for (size_t i = 0; i < arguments->size(); ++i) {
    const QByteArray& argument = (*arguments)[i];
    const bool bJoined = argument.startsWith(option + '=');
    // Index 0 is copied without a look, and so is everything after a "--".
    if (i == 0 || bOptionsDone || (argument != option && !bJoined)) {
      bOptionsDone = bOptionsDone || (i > 0 && argument == "--");
      expanded.push_back(argument);
      continue;
    }
    if (!bJoined && i + 1 == arguments->size()) {
      *error = QStringLiteral("%1 needs a FILE.").arg(QLatin1String(kOption));
      return false;
    }
    // The option has 14 characters, so mid(15) is what follows the '='.
    const QByteArray path = bJoined ? argument.mid(option.size() + 1) : (*arguments)[++i];
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
      return false;
    }
    // Asking for one byte past the limit tells a file of exactly 1048576 bytes, which passes, from
    // a longer one.
    const QByteArray text = file.read(kMostBytes + 1);
    if (text.size() > kMostBytes) {
      *error = QStringLiteral("%1: more than a mebibyte of options").arg(file.fileName());
      return false;
    }
    for (QByteArray line : text.split('\n')) {
      if (line.endsWith('\r')) line.chop(1);
      if (line.isEmpty() || line.startsWith('#')) continue;
      if (line == option || line.startsWith(option + '=')) {
        *error = QStringLiteral("%1: %2 within an options file").arg(file.fileName(), QLatin1String(kOption));
        return false;
      }
      expanded.push_back(line);
    }
  }
  arguments->swap(expanded);
  return true;
}
