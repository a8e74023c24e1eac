#include "FirstRunProfile.h"

#include <QSettings>
#include <QString>

void UseFirstRunProfile() {
  // No file can exist below /dev/null, so nothing is read from there, and
  // nothing could be written there by mistake. The system-wide scope is
  // moved too, since a user profile falls back to it.
  const QString nowhere = QStringLiteral("/dev/null");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, nowhere);
}
