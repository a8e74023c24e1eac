/*
 * Links two top-level windows through their native QWindow handles, which Qt creates only once
 * winId() has been called.
 */
#include "ui/OwnedWindow.h"

#include <QWidget>
#include <QWindow>

void COwnedWindow::AttachToOwner(QWidget* window, QWidget* owner) {
  if (!owner) return;
  QWidget* ownerWindow = owner->window();
  window->winId();
  ownerWindow->winId();
  if (window->windowHandle() && ownerWindow->windowHandle())
    window->windowHandle()->setTransientParent(ownerWindow->windowHandle());
}
