#pragma once

#include <QByteArray>

// The link from the folder of a page to a target, from the path texts alone.
class CRelativeLinker {
 public:
  virtual ~CRelativeLinker() = default;
  QByteArray RelativeLink(QByteArray savePath, QByteArray target) const;
};
