#include "platform/Profile.h"

#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

// QSettings reads its file as it is made. A pipe there would hold up the
// start until someone writes into it, and a device would feed it whatever
// it gives; only a regular file (or none) is a profile.
bool ProfileIsARegularFileOrMissing() {
  const QString path =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Vexby/pemtar.conf");
  struct stat status;
  return stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode);
}

}  // namespace

CProfileStore::CProfileStore() {
  if (!ProfileIsARegularFileOrMissing()) return;
  m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vexby"),
                                           QStringLiteral("pemtar"));
  m_settings->beginGroup(QStringLiteral("Quorvane"));
}

CProfileStore::~CProfileStore() = default;

int CProfileStore::ReadInt(const char* key, int storedDefault) const {
  if (!m_settings) return storedDefault;
  const QVariant value = m_settings->value(QLatin1String(key));
  if (!value.isValid()) return storedDefault;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  return ok ? number : storedDefault;
}

int CProfileStore::ReadFlag(const char* key, int storedDefault) const {
  return ReadInt(key, storedDefault) == 0 ? 1 : 0;
}

QString CProfileStore::ReadText(const char* key, const QString& storedDefault) const {
  if (!m_settings) return storedDefault;
  const QVariant value = m_settings->value(QLatin1String(key));
  if (!value.isValid()) return storedDefault;
  // A hand-edited line with bare commas reads back as a list; it was one text.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  if (!value.canConvert<QString>()) return storedDefault;
  return value.toString();
}

void CProfileStore::WriteInt(const char* key, int value) {
  if (m_settings) m_settings->setValue(QLatin1String(key), value);
}

void CProfileStore::WriteFlag(const char* key, int flag) { WriteInt(key, flag == 1 ? 0 : -1); }

void CProfileStore::WriteText(const char* key, const QString& value) {
  if (m_settings) m_settings->setValue(QLatin1String(key), value);
}

void CProfileStore::Sync() {
  if (m_settings) m_settings->sync();
}
