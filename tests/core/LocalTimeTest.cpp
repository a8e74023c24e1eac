#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "QtPrinters.h"
#include "platform/LocalTime.h"

namespace {

QByteArray DateByHand(qint64 seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  return QByteArray(text, static_cast<int>(strftime(text, sizeof text, "%Y/%m/%d", &local)));
}

// The dates are kept by the day, so the days on which a zone's offset
// changes are the ones to check: at midnight, in half hours, forward and
// back. Each zone runs on a thread of its own, with days kept afresh.
TEST(LocalTimeTest, DatesAreRightAroundEveryChangeOfOffset) {
  const char* const zones[] = {
      "UTC0",
      "EST5EDT,M3.2.0,M11.1.0",                // an hour at 02:00
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // half an hour
      "<-03>3<-02>,M10.3.0/0,M2.3.0/0",        // at midnight: a day begins at 01:00, one has 23:00 twice
      "<+14>-14",                              // far from UTC
  };
  // 2021, a whole year in quarter hours, then a stretch of seconds in a
  // jumbled order that returns to days seen before.
  std::vector<qint64> times;
  for (qint64 t = 1609459200; t < 1609459200 + 366 * 86400; t += 900) times.push_back(t);
  for (qint64 i = 0; i < 20000; ++i) times.push_back(1609459200 + (i * 7919 * 3607) % (366 * 86400));
  const char* const previous = getenv("TZ");
  const QByteArray saved = previous ? QByteArray(previous) : QByteArray();
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    std::thread([&] {
      int wrong = 0;
      for (const qint64 t : times) {
        if (SystemLocalTime().FormatDate(t) != DateByHand(t) && ++wrong <= 3) ADD_FAILURE() << zone << " at " << t;
      }
    }).join();
  }
  if (previous) {
    setenv("TZ", saved.constData(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
