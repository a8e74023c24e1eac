#include "platform/LocalTime.h"

#include <ctime>

namespace {

bool SameDate(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The seconds that show one date, with the date's text. Files of one day
// follow one another in a list, and the time-zone lookup and formatting were
// a tenth of the build when done for each of them.
struct SDay {
  qint64 m_first = 1;
  qint64 m_last = 0;  // empty until filled
  QByteArray m_text;
};

class CSystemLocalTime : public ILocalTime {
 public:
  QByteArray FormatDate(qint64 secondsSinceEpoch) const override {
    // A few days at once: the creation and the update dates of one file are
    // often days apart. Each thread keeps its own.
    thread_local SDay days[4];
    thread_local unsigned next = 0;
    for (const SDay& day : days) {
      if (secondsSinceEpoch >= day.m_first && secondsSinceEpoch <= day.m_last) return day.m_text;
    }
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return QByteArray();
    char text[32];
    const size_t length = strftime(text, sizeof text, "%Y/%m/%d", &local);
    SDay& day = days[next++ % 4];
    day.m_text = QByteArray(text, static_cast<int>(length));
    // The day runs from local midnight to 23:59:59. Where the zone's offset
    // changes that day, its two ends do not show those times, and only this
    // second is kept; only an offset changed and changed back within one day
    // would go unseen.
    day.m_first = day.m_last = secondsSinceEpoch;
    const qint64 first = secondsSinceEpoch - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    const qint64 last = first + 86399;
    const time_t firstSecond = static_cast<time_t>(first);
    const time_t lastSecond = static_cast<time_t>(last);
    struct tm start {};
    struct tm end {};
    if (localtime_r(&firstSecond, &start) && localtime_r(&lastSecond, &end) && SameDate(start, local) &&
        SameDate(end, local) && start.tm_hour == 0 && start.tm_min == 0 && start.tm_sec == 0 && end.tm_hour == 23 &&
        end.tm_min == 59 && end.tm_sec == 59) {
      day.m_first = first;
      day.m_last = last;
    }
    return day.m_text;
  }
};

}  // namespace

ILocalTime& SystemLocalTime() {
  static CSystemLocalTime localTime;
  return localTime;
}
