#pragma once

#include <QByteArray>

#include "platform/DesktopOpener.h"

class IMessageBox;
class QObject;

// The window's way: xdg-open is watched from the event loop, and a failure
// shows over `owner`, while it lives, as Errer Lv.3 with the path and the
// reason.
class CWindowOpener : public IDesktopOpener {
 public:
  CWindowOpener(QObject* owner, IMessageBox& messageBox);

  void Open(const QByteArray& fullPath) override;

 private:
  QObject* m_owner;
  IMessageBox& m_messageBox;
};
