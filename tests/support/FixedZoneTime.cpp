/*
 * Adds the fixed offset and formats the sum as UTC, so TZ plays no part: with an offset of 32400,
 * second 54000 gives 1970/01/02.
 */
#include "FixedZoneTime.h"

#include <ctime>

QByteArray CFixedZoneTime::FormatDate(qint64 secondsSinceEpoch) const {
  const time_t seconds = static_cast<time_t>(secondsSinceEpoch + m_nOffset);
  struct tm shifted {};
  if (!gmtime_r(&seconds, &shifted)) return QByteArray();
  char text[32];
  const size_t length = strftime(text, sizeof text, "%Y/%m/%d", &shifted);
  return QByteArray(text, static_cast<int>(length));
}
