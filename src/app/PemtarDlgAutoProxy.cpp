#include "app/PemtarDlgAutoProxy.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QTimer>

#include "app/AppLock.h"
#include "app/AutoProxyDispatch.h"

namespace {

const char kNotTheController[] = "Only the controller that created this object may release it.";
const char kTakesNoArguments[] = "Release takes no arguments.";

}  // namespace

CPemtarDlgAutoProxy::CPemtarDlgAutoProxy(CPemtarDlg* ownerDialog, CAppLock& appLock, const QDBusConnection& connection,
                                         const QString& controller, QObject* parent)
    : QObject(parent), m_ownerDialog(ownerDialog), m_appLock(appLock), m_controller(controller) {
  new CAutoProxyDispatch(this);
  m_appLock.Lock();
  if (m_ownerDialog) m_ownerDialog->SetAutoProxy(this);
  // A controller that ends without releasing still lets go of the program.
  auto* watcher = new QDBusServiceWatcher(controller, connection, QDBusServiceWatcher::WatchForUnregistration, this);
  connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CPemtarDlgAutoProxy::OnFinalRelease);
  // A controller that left before the watch reached the bus sends no signal
  // any more. The bus answers this question after it has set up the watch,
  // so a controller present now is watched from here on.
  QTimer::singleShot(0, this, [this, connection] {
    QDBusConnectionInterface* bus = connection.interface();
    if (bus && !bus->isServiceRegistered(m_controller).value()) OnFinalRelease();
  });
}

CPemtarDlgAutoProxy::~CPemtarDlgAutoProxy() {
  if (m_ownerDialog && m_ownerDialog->AutoProxy() == this) m_ownerDialog->SetAutoProxy(nullptr);
  m_appLock.Unlock();
}

void CPemtarDlgAutoProxy::Release(const QDBusMessage& message) {
  if (!message.arguments().isEmpty()) {
    sendErrorReply(QDBusError::InvalidArgs, QString::fromLatin1(kTakesNoArguments));
    return;
  }
  if (message.service() != m_controller) {
    sendErrorReply(QDBusError::AccessDenied, QString::fromLatin1(kNotTheController));
    return;
  }
  OnFinalRelease();
}

void CPemtarDlgAutoProxy::OnFinalRelease() {
  // Not at once: QtDBus still uses the object it called after the slot
  // returns, to send the reply.
  deleteLater();
}
