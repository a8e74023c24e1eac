#include "ui/UriList.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QSysInfo>

namespace {

bool IsLocalHost(const QByteArray& host) {
  return host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0 ||
         host.compare(QSysInfo::machineHostName().toUtf8(), Qt::CaseInsensitive) == 0;
}

// The path of one file URL, still percent-encoded, or empty when the line is
// not a file URL on this machine.
QByteArray EncodedPath(const QByteArray& line) {
  static const QByteArray kScheme("file:");
  if (line.size() <= kScheme.size() || line.left(kScheme.size()).compare(kScheme, Qt::CaseInsensitive) != 0)
    return QByteArray();
  QByteArray rest = line.mid(kScheme.size());
  if (rest.startsWith("//")) {
    const int pathStart = rest.indexOf('/', 2);
    if (pathStart < 0 || !IsLocalHost(rest.mid(2, pathStart - 2))) return QByteArray();
    rest = rest.mid(pathStart);
  }
  if (!rest.startsWith('/')) return QByteArray();
  // A query or fragment is not part of the path; a "?" or "#" in a name
  // arrives percent-encoded.
  for (int i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?' || rest[i] == '#') return rest.left(i);
  }
  return rest;
}

}  // namespace

std::vector<QByteArray> CUriList::LocalPaths(const QByteArray& uriList) {
  std::vector<QByteArray> paths;
  for (const QByteArray& rawLine : uriList.split('\n')) {
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const QByteArray encoded = EncodedPath(line);
    if (!encoded.isEmpty()) paths.push_back(QByteArray::fromPercentEncoding(encoded));
  }
  return paths;
}

std::vector<QByteArray> CUriList::PathsOf(const QMimeData* data) {
  if (!data) return {};
  const QString uriList = QStringLiteral("text/uri-list");
  if (data->hasFormat(uriList)) return LocalPaths(data->data(uriList));
  // The first line is no file URL, so the reading passes it by.
  const QString copied = QStringLiteral("x-special/gnome-copied-files");
  if (data->hasFormat(copied)) return LocalPaths(data->data(copied));
  return {};
}
