#include <QByteArray>
#include <QHash>
#include <map>

#include "FuzzCheck.h"
#include "media/FactsRecord.h"

// Whatever a facts file holds, only records of facts a file can have come
// out of it, and writing them again gives a file that reads back the same,
// so a run that keeps what it read never turns a record into another.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QHash<QByteArray, SFactsRecord> records;
  if (!ParseFacts(text, &records)) {
    FUZZ_CHECK(records.isEmpty());
    return 0;
  }
  std::map<QByteArray, SFactsRecord> sorted;
  for (auto it = records.cbegin(); it != records.cend(); ++it) {
    FUZZ_CHECK(it.key().size() == 32);
    const SMediaFacts& facts = it.value().m_facts;
    FUZZ_CHECK(SFactsRecord::IsSane(facts));
    // Facts only where they were read.
    const SMediaTags& tags = it.value().m_tags;
    FUZZ_CHECK(it.value().m_read == SFactsRecord::ERead::Read ||
               (!facts.HasTaken() && !facts.HasDimensions() && !facts.HasDuration() && tags.IsEmpty()));
    FUZZ_CHECK(SMediaTags::IsSane(tags.m_title) && SMediaTags::IsSane(tags.m_artist) &&
               SMediaTags::IsSane(tags.m_album));
    sorted.emplace(it.key(), it.value());
  }
  const QByteArray written = FormatFacts(sorted);
  QHash<QByteArray, SFactsRecord> again;
  FUZZ_CHECK(ParseFacts(written, &again));
  FUZZ_CHECK(again.size() == records.size());
  std::map<QByteArray, SFactsRecord> sortedAgain;
  for (auto it = again.cbegin(); it != again.cend(); ++it) sortedAgain.emplace(it.key(), it.value());
  FUZZ_CHECK(FormatFacts(sortedAgain) == written);
  return 0;
}
