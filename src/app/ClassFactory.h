#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <functional>

class CAppLock;
class CPemtarDlg;

// Makes the automation objects on a controller's request. Each instance of
// the program serves one object: once it has made one it gives up the bus
// name, so that the next request starts a new instance.
class CClassFactory : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Pemtar.Application.Factory")
  Q_PROPERTY(QString ClassId READ ClassId CONSTANT)
  Q_PROPERTY(QString InterfaceId READ InterfaceId CONSTANT)

 public:
  // The main window as it is when a request comes, or none.
  using MainWindowSource = std::function<CPemtarDlg*()>;

  CClassFactory(CAppLock& appLock, MainWindowSource mainWindow, QObject* parent = nullptr);

  // Offers the factory on the bus under the program's name. A failure is
  // said on standard error; the program goes on without automation.
  bool RegisterAll(QDBusConnection connection);
  // Writes or refreshes the file through which the bus starts the program.
  // Without a session bus there is nothing to register with.
  static bool UpdateRegistryAll(const QDBusConnection& connection);

  QString ClassId() const;
  QString InterfaceId() const;

 public slots:
  Q_SCRIPTABLE QDBusObjectPath CreateInstance();

 private:
  CAppLock& m_appLock;
  MainWindowSource m_mainWindow;
  int m_nObjects = 0;
};
