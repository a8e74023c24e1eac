/*
 * Puts the factory on the session bus and hands out one automation object per process. RegisterAll
 * exports the factory and then claims the bus name; CreateInstance makes a proxy for the caller,
 * exports it below the factory's path and gives the name up. m_nObjects never goes down, so
 * releasing the object does not make this instance available again.
 */
#include "app/ClassFactory.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <cstdio>

#include "app/ActivationFile.h"
#include "app/AutomationNames.h"
#include "app/PemtarDlgAutoProxy.h"

namespace {

const char kNoSessionBus[] = "pemtar: no D-Bus session bus, so no controller can reach this window";
const char kNotOffered[] = "pemtar: could not offer Pemtar.Application on the session bus";
const char kNameHeld[] = "the name is taken";
const char kServesOneObject[] =
    "This instance of the program already serves an object; ask Pemtar.Application again for a new instance.";
const char kInUseError[] = "Pemtar.Application.Error.InUse";

void SayOnStandardError(const char* text, const QString& reason) {
  std::fprintf(stderr, "%s: %s\n", text, reason.toLocal8Bit().constData());
}

}  // namespace

CClassFactory::CClassFactory(CAppLock& appLock, MainWindowSource mainWindow, QObject* parent)
    : QObject(parent), m_appLock(appLock), m_mainWindow(std::move(mainWindow)) {}

bool CClassFactory::RegisterAll(QDBusConnection connection) {
  if (!connection.isConnected()) {
    SayOnStandardError(kNoSessionBus, connection.lastError().message());
    return false;
  }
  // The object first: a request that started this instance is queued for the
  // name and arrives as soon as the name is taken.
  if (!connection.registerObject(
          QString::fromLatin1(AutomationNames::kFactoryPath), this,
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties)) {
    SayOnStandardError(kNotOffered, connection.lastError().message());
    return false;
  }
  if (!connection.registerService(QString::fromLatin1(AutomationNames::kBusName))) {
    // A name that another connection holds is a refusal, not an error.
    const QDBusError error = connection.lastError();
    SayOnStandardError(kNotOffered, error.isValid() ? error.message() : QString::fromLatin1(kNameHeld));
    return false;
  }
  return true;
}

bool CClassFactory::UpdateRegistryAll(const QDBusConnection& connection) {
  if (!connection.isConnected()) return false;
  return CActivationFile::Write(QCoreApplication::applicationFilePath());
}

QString CClassFactory::ClassId() const { return QString::fromLatin1(AutomationNames::kClassId); }

QString CClassFactory::InterfaceId() const { return QString::fromLatin1(AutomationNames::kInterfaceId); }

QDBusObjectPath CClassFactory::CreateInstance() {
  // A call can still arrive after the name is gone, through the connection's unique name or
  // because it was already queued.
  if (m_nObjects > 0) {
    sendErrorReply(QString::fromLatin1(kInUseError), QString::fromLatin1(kServesOneObject));
    // The error reply has already answered the call, so this empty path is not sent.
    return {};
  }
  QDBusConnection bus = connection();
  // The count is 0 here, so the path is always /Pemtar/Application/1.
  const QString path = QStringLiteral("%1/%2").arg(QLatin1String(AutomationNames::kFactoryPath)).arg(m_nObjects + 1);
  // The caller's unique bus name goes to the proxy, which lets only that connection release it.
  // The window may be null.
  auto* proxy = new CPemtarDlgAutoProxy(m_mainWindow(), m_appLock, bus, message().service(), this);
  if (!bus.registerObject(path, proxy, QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAdaptors)) {
    // Deleting the proxy gives back the lock its constructor took and unlinks the window. The
    // count stays 0, so a later request may try again.
    delete proxy;
    sendErrorReply(QDBusError::Failed, bus.lastError().message());
    return {};
  }
  ++m_nObjects;
  // Before the reply, so that a controller's next request already starts a
  // new instance.
  bus.unregisterService(QString::fromLatin1(AutomationNames::kBusName));
  return QDBusObjectPath(path);
}
