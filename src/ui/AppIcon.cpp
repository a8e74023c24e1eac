#include "ui/AppIcon.h"

QIcon CAppIcon::Icon() {
  // The resources sit in a static library, where nothing else would make the
  // linker keep them.
  Q_INIT_RESOURCE(pemtar);
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/pemtar-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/icons/pemtar-32.png"), QSize(32, 32));
  return icon;
}
