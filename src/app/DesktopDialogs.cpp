/*
 * Decides from the environment and the installed files whether Qt is to load the portal's platform
 * theme. ChooseTheme returns early on the cheap checks, then scans .portal files until
 * OffersFileChooser accepts one for the current desktops. It has to run before QApplication is
 * constructed, because the variable it sets is read then.
 */
#include "app/DesktopDialogs.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

namespace {

bool FileChooserPortalInstalled(const QStringList& desktops) {
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dataDir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QDir portals(dataDir + QStringLiteral("/xdg-desktop-portal/portals"));
    for (const QString& name : portals.entryList({QStringLiteral("*.portal")}, QDir::Files)) {
      QFile file(portals.filePath(name));
      if (file.open(QIODevice::ReadOnly) && CDesktopDialogs::OffersFileChooser(file.read(64 * 1024), desktops))
        return true;
    }
  }
  return false;
}

bool SessionBusThere() {
  // Only signs of a bus are looked for, the variable or the socket file; no connection is made.
  if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

bool CDesktopDialogs::OffersFileChooser(const QByteArray& description, const QStringList& desktops) {
  if (!description.contains("org.freedesktop.impl.portal.FileChooser")) return false;
  for (const QByteArray& line : description.split('\n')) {
    if (!line.trimmed().startsWith("UseIn=")) continue;
    // A portal made for some desktops serves only those.
    for (const QByteArray& desktop : line.trimmed().mid(6).split(';')) {
      if (!desktop.isEmpty() && desktops.contains(QString::fromUtf8(desktop), Qt::CaseInsensitive)) return true;
    }
    // The first UseIn line decides; later ones are not read.
    return false;
  }
  // Without a UseIn line the portal counts for every desktop, even when `desktops` is empty.
  return true;
}

void CDesktopDialogs::ChooseTheme() {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME")) return;
  const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  if (desktops.contains(QStringLiteral("KDE"), Qt::CaseInsensitive)) return;
  const QString theme =
      QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqxdgdesktopportal.so");
  if (!QFile::exists(theme) || !SessionBusThere() || !FileChooserPortalInstalled(desktops)) return;
  qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}
