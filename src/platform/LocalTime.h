#pragma once

#include <QByteArray>
#include <QtGlobal>

// Formats a time as the page shows dates: "%Y/%m/%d" in local time.
class ILocalTime {
 public:
  virtual ~ILocalTime() = default;
  virtual QByteArray FormatDate(qint64 secondsSinceEpoch) const = 0;
};

ILocalTime& SystemLocalTime();
