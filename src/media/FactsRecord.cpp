#include "media/FactsRecord.h"

#include <QList>

namespace {

constexpr char kFirstLine[] = "pemtar facts 1";
constexpr int kLargestSide = 1000000;
constexpr qint64 kLongestMs = qint64(1000) * 24 * 3600 * 1000;

struct SKindName {
  EFileKind m_kind;
  const char* m_name;
};
const SKindName kKindNames[] = {{EFileKind::Image, "picture"},
                                {EFileKind::Sound, "sound"},
                                {EFileKind::Video, "video"},
                                {EFileKind::Other, "other"}};
const char* const kReadNames[] = {"no", "yes", "failed"};

// Digits only, with no sign, and at most `most`.
bool ParseNumber(const QByteArray& text, qint64 most, qint64* value) {
  if (text.isEmpty() || text.size() > 13) return false;
  qint64 number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number > most) return false;
  *value = number;
  return true;
}

}  // namespace

bool SFactsRecord::IsPlausibleDay(int year, int month, int day) {
  if (year < 1800 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && bLeap ? 1 : 0);
}

bool SFactsRecord::IsSane(const SMediaFacts& facts) {
  const bool bNoDay = facts.m_nTakenYear == 0 && facts.m_nTakenMonth == 0 && facts.m_nTakenDay == 0;
  const bool bNoSize = facts.m_nWidth == 0 && facts.m_nHeight == 0;
  const bool bSize = facts.m_nWidth > 0 && facts.m_nHeight > 0 && facts.m_nWidth <= kLargestSide &&
                     facts.m_nHeight <= kLargestSide;
  return (bNoDay || IsPlausibleDay(facts.m_nTakenYear, facts.m_nTakenMonth, facts.m_nTakenDay)) &&
         (bNoSize || bSize) && facts.m_nDurationMs >= -1 && facts.m_nDurationMs < kLongestMs;
}

QByteArray SFactsRecord::Format() const {
  QByteArray text = QByteArray(kFirstLine) + '\n';
  for (const SKindName& name : kKindNames)
    if (name.m_kind == m_kind) text += QByteArray("kind ") + name.m_name + '\n';
  text += QByteArray("read ") + kReadNames[static_cast<int>(m_read)] + '\n';
  if (m_facts.HasTaken())
    text += "taken " + QByteArray::number(m_facts.m_nTakenYear) + '-' + QByteArray::number(m_facts.m_nTakenMonth) +
            '-' + QByteArray::number(m_facts.m_nTakenDay) + '\n';
  if (m_facts.HasDimensions())
    text += "size " + QByteArray::number(m_facts.m_nWidth) + 'x' + QByteArray::number(m_facts.m_nHeight) + '\n';
  if (m_facts.HasDuration()) text += "duration " + QByteArray::number(m_facts.m_nDurationMs) + '\n';
  return text;
}

bool SFactsRecord::Parse(const QByteArray& text, SFactsRecord* record) {
  if (!text.endsWith('\n')) return false;
  const QList<QByteArray> lines = text.chopped(1).split('\n');
  if (lines.size() < 3 || lines.size() > 6 || lines[0] != kFirstLine) return false;
  SFactsRecord parsed;
  bool bKind = false;
  for (const SKindName& name : kKindNames)
    if (lines[1] == QByteArray("kind ") + name.m_name) {
      parsed.m_kind = name.m_kind;
      bKind = true;
    }
  bool bRead = false;
  for (int i = 0; i < 3; ++i)
    if (lines[2] == QByteArray("read ") + kReadNames[i]) {
      parsed.m_read = static_cast<ERead>(i);
      bRead = true;
    }
  if (!bKind || !bRead) return false;
  // Each fact at most once, in the order Format writes them.
  int next = 0;
  for (int i = 3; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype space = line.indexOf(' ');
    if (space < 0) return false;
    const QByteArray name = line.left(space);
    const QByteArray value = line.mid(space + 1);
    qint64 a = 0, b = 0, c = 0;
    if (name == "taken" && next <= 0) {
      const QList<QByteArray> parts = value.split('-');
      if (parts.size() != 3 || !ParseNumber(parts[0], 9999, &a) || !ParseNumber(parts[1], 12, &b) ||
          !ParseNumber(parts[2], 31, &c) || !IsPlausibleDay(int(a), int(b), int(c)))
        return false;
      parsed.m_facts.m_nTakenYear = int(a);
      parsed.m_facts.m_nTakenMonth = int(b);
      parsed.m_facts.m_nTakenDay = int(c);
      next = 1;
    } else if (name == "size" && next <= 1) {
      const QList<QByteArray> parts = value.split('x');
      if (parts.size() != 2 || !ParseNumber(parts[0], kLargestSide, &a) || !ParseNumber(parts[1], kLargestSide, &b) ||
          a == 0 || b == 0)
        return false;
      parsed.m_facts.m_nWidth = int(a);
      parsed.m_facts.m_nHeight = int(b);
      next = 2;
    } else if (name == "duration" && next <= 2) {
      if (!ParseNumber(value, kLongestMs - 1, &a)) return false;
      parsed.m_facts.m_nDurationMs = a;
      next = 3;
    } else {
      return false;
    }
  }
  // Facts only where they were read.
  if (parsed.m_read != ERead::Read && lines.size() > 3) return false;
  *record = parsed;
  return true;
}
