/*
 * Attaches the adaptor to the parent object, which owns it.
 */
#include "app/AutoProxyDispatch.h"

CAutoProxyDispatch::CAutoProxyDispatch(QObject* parent) : QDBusAbstractAdaptor(parent) {}
