/*
 * Collects plug-in names from Qt's start-up messages and turns them into one failure line. Note
 * must see the messages before FailureText is called, since an empty m_missing selects the display
 * message. A plug-in that was found but could not start adds no name.
 */
#include "app/PlatformStart.h"

void CPlatformStart::Note(const QString& message) {
  // 'Could not find the Qt platform plugin "wayland" in ""'; one that was
  // found and could not start says 'Could not load' instead.
  static const QString kNotFound = QStringLiteral("Could not find the Qt platform plugin \"");
  const int start = static_cast<int>(message.indexOf(kNotFound));
  if (start < 0) return;
  const int nameStart = start + static_cast<int>(kNotFound.size());
  const int nameEnd = static_cast<int>(message.indexOf(QLatin1Char('"'), nameStart));
  // An empty name, or a missing closing quote that makes nameEnd -1, fails this test and is
  // dropped.
  if (nameEnd > nameStart) m_missing.push_back(message.mid(nameStart, nameEnd - nameStart).toUtf8());
}

QByteArray CPlatformStart::FailureText() const {
  if (m_missing.isEmpty())
    return "pemtar: cannot open the display (DISPLAY/WAYLAND_DISPLAY not set or not reachable)\n";
  const QByteArray& plugin = m_missing.first();
  const QByteArray package = PackageOf(plugin);
  QByteArray text = "pemtar: Qt's " + plugin + " platform plug-in is not installed";
  if (!package.isEmpty()) text += " (" + package + ")";
  if (plugin != "xcb") text += "; set QT_QPA_PLATFORM=xcb to use X11";
  return text + "\n";
}

QByteArray CPlatformStart::PackageOf(const QByteArray& plugin) {
  // The prefix also takes in names such as wayland-egl, while the names below must match whole.
  if (plugin.startsWith("wayland")) return "qt6-wayland";
  static const char* const kBase[] = {"xcb",   "offscreen", "minimal", "minimalegl",
                                      "eglfs", "linuxfb",   "vnc",     "vkkhrdisplay"};
  for (const char* name : kBase) {
    if (plugin == name) return "libqt6gui6";
  }
  return QByteArray();
}
