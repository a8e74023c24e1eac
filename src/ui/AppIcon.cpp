#include "ui/AppIcon.h"

#include <QDirIterator>
#include <map>

QIcon CAppIcon::Icon() {
  // The resources sit in a static library, where nothing else would make the
  // linker keep them.
  Q_INIT_RESOURCE(pemtar);
  // Every rendered size, so that the window system never scales a small one
  // up for a task bar or a switcher. The names say the sizes.
  std::map<int, QString> bitmaps;
  QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("pemtar-*.png")}, QDir::Files);
  while (files.hasNext()) {
    const QString path = files.next();
    const QString name = files.fileName();
    bitmaps[name.mid(7, name.size() - 11).toInt()] = path;
  }
  QIcon icon;
  for (const auto& [size, path] : bitmaps) icon.addFile(path, QSize(size, size));
  return icon;
}
