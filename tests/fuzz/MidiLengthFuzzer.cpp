#include <QByteArray>
#include <cmath>

#include "FuzzCheck.h"
#include "player/MidiLength.h"

// A length is finite and not negative, and only a file that looks like
// MIDI has one. A chunk of an unknown kind added at the end changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const double seconds = CMidiLength::Seconds(file);
  FUZZ_CHECK(!std::isnan(seconds));
  if (seconds < 0) return 0;
  FUZZ_CHECK(std::isfinite(seconds));
  FUZZ_CHECK(CMidiLength::LooksLikeMidi(file.left(4)));
  const QByteArray extra = file + QByteArray("XTRA\0\0\0\2ab", 10);
  FUZZ_CHECK(CMidiLength::Seconds(extra) == seconds);
  return 0;
}
