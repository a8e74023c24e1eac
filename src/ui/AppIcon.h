#pragma once

#include <QIcon>

// The program's icon, at each size rendered from its SVG at build time.
class CAppIcon {
 public:
  static QIcon Icon();
};
