#pragma once

#include "platform/LocalTime.h"

// Dates as a machine a fixed number of seconds east of UTC shows them, so a
// test can put a time on either side of a local midnight whatever TZ says.
class CFixedZoneTime : public ILocalTime {
 public:
  explicit CFixedZoneTime(qint64 secondsEastOfUtc) : m_nOffset(secondsEastOfUtc) {}
  QByteArray FormatDate(qint64 secondsSinceEpoch) const override;

 private:
  qint64 m_nOffset;
};
