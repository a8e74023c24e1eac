#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <map>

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
  SMediaTags m_tags;

  // One line of a facts file, without its end: the source's key, then the
  // record. ParseLine takes only what Line gives, and false for anything
  // else, whose source is then read again.
  QByteArray Line(const QByteArray& key) const;
  static bool ParseLine(QByteArrayView line, QByteArray* key, SFactsRecord* record);

  // A day that can be: years 1800 to 9999, a month and a day of it.
  static bool IsPlausibleDay(int year, int month, int day);
  // Facts of sizes a file can have: unknown or a plausible day, sides from
  // 1 to 1,000,000 or both unknown, and a length under a thousand days.
  static bool IsSane(const SMediaFacts& facts);
};

// The facts of a page's sources as the companion folder keeps them, in one
// file: a first line, then a record a line in the order of their keys, so
// that the same records always make the same text.
QByteArray FormatFacts(const std::map<QByteArray, SFactsRecord>& records);
// Adds the well-formed records of `text` to `records`; a line that is not
// well-formed is left out, so its source is read again. False, adding
// nothing, for a text that is no facts file.
bool ParseFacts(const QByteArray& text, QHash<QByteArray, SFactsRecord>* records);
