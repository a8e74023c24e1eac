#include "platform/LocalTime.h"

#include <ctime>

namespace {

class CSystemLocalTime : public ILocalTime {
 public:
  QByteArray FormatDate(qint64 secondsSinceEpoch) const override {
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm local {};
    if (!localtime_r(&seconds, &local)) return QByteArray();
    char text[32];
    const size_t length = strftime(text, sizeof text, "%Y/%m/%d", &local);
    return QByteArray(text, static_cast<int>(length));
  }
};

}  // namespace

ILocalTime& SystemLocalTime() {
  static CSystemLocalTime localTime;
  return localTime;
}
