#pragma once

#include <QDBusAbstractAdaptor>

// The automation object's own interface. It has no methods and no
// properties; QtDBus leaves such an interface out of the introspection it
// builds, so the description is given whole.
class CAutoProxyDispatch : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Pemtar.Application")
  Q_CLASSINFO("D-Bus Introspection", "  <interface name=\"Pemtar.Application\">\n  </interface>\n")

 public:
  explicit CAutoProxyDispatch(QObject* parent);
};
