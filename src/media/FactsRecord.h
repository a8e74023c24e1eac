#pragma once

#include <QByteArray>

#include "page/FileKind.h"
#include "page/MediaFacts.h"

// What the companion folder keeps of one source's facts, so that a later run
// over the unchanged source neither opens nor reads it: which kind of file
// its content made it, whether its facts were read, and what they were.
struct SFactsRecord {
  enum class ERead { NotRead, Read, Failed };

  EFileKind m_kind = EFileKind::Other;
  ERead m_read = ERead::NotRead;
  SMediaFacts m_facts;

  // A small text of lines; Parse takes only what Format gives, and false
  // for anything else, which is then read again.
  QByteArray Format() const;
  static bool Parse(const QByteArray& text, SFactsRecord* record);

  // A day that can be: years 1800 to 9999, a month and a day of it.
  static bool IsPlausibleDay(int year, int month, int day);
  // Facts of sizes a file can have: unknown or a plausible day, sides from
  // 1 to 1,000,000 or both unknown, and a length under a thousand days.
  static bool IsSane(const SMediaFacts& facts);
};
