#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/PemtarDlg.h"

class CAppLock;

// The object a controller holds. While it lives the program stays locked and
// the main window only hides when the user ends it. Neither this object nor
// the window owns the other: each link clears itself when the other side goes.
class CPemtarDlgAutoProxy : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Pemtar.Application.Reference")

 public:
  // `controller` is the unique bus name of the connection that asked for the
  // object; only it may release the object, and its leaving the bus counts as
  // a release.
  CPemtarDlgAutoProxy(CPemtarDlg* ownerDialog, CAppLock& appLock, const QDBusConnection& connection,
                      const QString& controller, QObject* parent = nullptr);
  ~CPemtarDlgAutoProxy() override;

  CPemtarDlg* OwnerDialog() const { return m_ownerDialog; }
  const QString& Controller() const { return m_controller; }

 public slots:
  // The controller's last reference goes. It takes no arguments; QtDBus
  // hands a call with any arguments to this slot, which refuses them.
  Q_SCRIPTABLE void Release(const QDBusMessage& message);

 private:
  void OnFinalRelease();

  QPointer<CPemtarDlg> m_ownerDialog;
  CAppLock& m_appLock;
  QString m_controller;
};
