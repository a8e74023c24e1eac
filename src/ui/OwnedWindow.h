#pragma once

class QWidget;

// Makes a top-level window owned by another one: kept above and centred over
// the owner, yet not its child, so disabling the owner leaves it usable.
class COwnedWindow {
 public:
  static void AttachToOwner(QWidget* window, QWidget* owner);
};
