/*
 * Turns records into the text of a facts file and back. FormatFacts writes the first line and then
 * one Line for each record; ParseFacts checks that first line and hands each ended line to
 * ParseLine, which rebuilds a record or refuses the line. Line and ParseLine share the name tables
 * and one fixed order of facts, so a change to what one writes must be matched in what the other
 * takes. Nothing is kept between calls.
 */
#include "media/FactsRecord.h"

#include <QVarLengthArray>

namespace {

// 3: with the tags of sounds and videos; records of 2 have none read, so
// their sources are read again.
constexpr char kFirstLine[] = "pemtar facts 3";
// As the companion folder's derived names have them.
constexpr qsizetype kKeyLength = 32;
constexpr int kLargestSide = 1000000;
// A thousand days is 86,400,000,000 ms, too large for 32 bits, so the first factor is widened
// before multiplying.
constexpr qint64 kLongestMs = qint64(1000) * 24 * 3600 * 1000;

struct SKindName {
  EFileKind m_kind;
  const char* m_name;
};
const SKindName kKindNames[] = {{EFileKind::Image, "picture"},
                                {EFileKind::Sound, "sound"},
                                {EFileKind::Video, "video"},
                                {EFileKind::Other, "other"}};
// Indexed by the value of ERead, so the order must follow that enum.
const char* const kReadNames[] = {"no", "yes", "failed"};
// In the order TagOf numbers the tags, which is also their order in a line.
const char* const kTagNames[] = {"title", "artist", "album"};
// A key, the kind, whether read, and up to six facts as names and values.
constexpr qsizetype kMostWords = 3 + 2 * 6;
using CWords = QVarLengthArray<QByteArrayView, kMostWords>;

QByteArray* TagOf(SMediaTags& tags, int which) {
  QByteArray* const all[] = {&tags.m_title, &tags.m_artist, &tags.m_album};
  return all[which];
}

// A tag as one word: its bytes, with '%', spaces and whatever is not
// printable ASCII written %XX.
QByteArray TagWord(const QByteArray& text) {
  return text.toPercentEncoding(QByteArray(), QByteArray(), '%');
}

bool ParseTagWord(QByteArrayView word, QByteArray* text) {
  // A byte takes at most three characters, as %XX, so a longer word would hold more than
  // kMostBytes bytes.
  if (word.isEmpty() || word.size() > 3 * SMediaTags::kMostBytes) return false;
  for (char c : word)
    if (c <= ' ' || c > '~') return false;
  // Only the one spelling TagWord gives, so a record reads back as written.
  const QByteArray decoded = QByteArray::fromPercentEncoding(word.toByteArray());
  // For example "%41" decodes to "A", which TagWord writes as plain "A", so the word is refused.
  if (decoded.isEmpty() || !SMediaTags::IsSane(decoded) || TagWord(decoded) != word) return false;
  *text = decoded;
  return true;
}

// Digits only, with no sign, and at most `most`.
bool ParseNumber(QByteArrayView text, qint64 most, qint64* value) {
  // Thirteen digits stay far below what a qint64 holds, so the sum cannot overflow before it is
  // compared with `most`.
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

// The parts of `text` between `separator`s, at most `most` of them; false
// for more.
template <typename CParts>
bool Split(QByteArrayView text, char separator, qsizetype most, CParts* parts) {
  parts->clear();
  qsizetype at = 0;
  for (;;) {
    // Tested before each part is added, so after false `parts` holds the first `most` parts. Empty
    // parts count: two separators in a row give one.
    if (parts->size() == most) return false;
    const qsizetype end = text.indexOf(separator, at);
    if (end < 0) {
      parts->append(text.sliced(at));
      return true;
    }
    parts->append(text.sliced(at, end - at));
    at = end + 1;
  }
}

}  // namespace

bool SFactsRecord::IsPlausibleDay(int year, int month, int day) {
  // The month is checked here because it indexes kDays below.
  if (year < 1800 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && bLeap ? 1 : 0);
}

// Zeros stand for unknown only together: a width of 800 with a height of 0 is refused. A length of
// -1 passes.
bool SFactsRecord::IsSane(const SMediaFacts& facts) {
  const bool bNoDay = facts.m_nTakenYear == 0 && facts.m_nTakenMonth == 0 && facts.m_nTakenDay == 0;
  const bool bNoSize = facts.m_nWidth == 0 && facts.m_nHeight == 0;
  const bool bSize = facts.m_nWidth > 0 && facts.m_nHeight > 0 && facts.m_nWidth <= kLargestSide &&
                     facts.m_nHeight <= kLargestSide;
  return (bNoDay || IsPlausibleDay(facts.m_nTakenYear, facts.m_nTakenMonth, facts.m_nTakenDay)) &&
         (bNoSize || bSize) && facts.m_nDurationMs >= -1 && facts.m_nDurationMs < kLongestMs;
}

// An unknown fact adds no words, so a video may give the key and then "video yes size 640x480
// duration 1500".
QByteArray SFactsRecord::Line(const QByteArray& key) const {
  QByteArray line = key;
  for (const SKindName& name : kKindNames)
    if (name.m_kind == m_kind) line += QByteArray(" ") + name.m_name;
  line += QByteArray(" ") + kReadNames[static_cast<int>(m_read)];
  if (m_facts.HasTaken())
    line += " taken " + QByteArray::number(m_facts.m_nTakenYear) + '-' + QByteArray::number(m_facts.m_nTakenMonth) +
            '-' + QByteArray::number(m_facts.m_nTakenDay);
  if (m_facts.HasDimensions())
    line += " size " + QByteArray::number(m_facts.m_nWidth) + 'x' + QByteArray::number(m_facts.m_nHeight);
  if (m_facts.HasDuration()) line += " duration " + QByteArray::number(m_facts.m_nDurationMs);
  // A copy, since TagOf hands out pointers that are not const and this method is.
  SMediaTags tags = m_tags;
  // A tag that is not sane is left out, as ParseLine would otherwise refuse the whole record
  // because of it.
  for (int i = 0; i < 3; ++i)
    if (!TagOf(tags, i)->isEmpty() && SMediaTags::IsSane(*TagOf(tags, i)))
      line += QByteArray(" ") + kTagNames[i] + ' ' + TagWord(*TagOf(tags, i));
  return line;
}

bool SFactsRecord::ParseLine(QByteArrayView line, QByteArray* key, SFactsRecord* record) {
  CWords words;
  // Three fixed words and then pairs make the count odd; an even count means a name without its
  // value.
  if (!Split(line, ' ', kMostWords, &words) || words.size() < 3 || words.size() % 2 == 0 || words[0].size() != kKeyLength) return false;
  for (char c : words[0])
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  // Filled apart from the outputs, so a refused line leaves `key` and `record` as they were.
  SFactsRecord parsed;
  bool bKind = false;
  for (const SKindName& name : kKindNames)
    if (words[1] == name.m_name) {
      parsed.m_kind = name.m_kind;
      bKind = true;
    }
  bool bRead = false;
  for (int i = 0; i < 3; ++i)
    if (words[2] == kReadNames[i]) {
      parsed.m_read = static_cast<ERead>(i);
      bRead = true;
    }
  if (!bKind || !bRead) return false;
  // Each fact at most once, in the order Line writes them.
  int next = 0;
  // `next` is the lowest place still open: taken has 0, size 1, duration 2 and the tags 3 to 5.
  for (qsizetype i = 3; i + 1 < words.size(); i += 2) {
    const QByteArrayView name = words[i];
    const QByteArrayView value = words[i + 1];
    qint64 a = 0, b = 0, c = 0;
    if (name == "taken" && next <= 0) {
      QVarLengthArray<QByteArrayView, 9> parts;
      if (!Split(value, '-', 3, &parts) || parts.size() != 3 || !ParseNumber(parts[0], 9999, &a) || !ParseNumber(parts[1], 12, &b) ||
          !ParseNumber(parts[2], 31, &c) || !IsPlausibleDay(int(a), int(b), int(c)))
        return false;
      parsed.m_facts.m_nTakenYear = int(a);
      parsed.m_facts.m_nTakenMonth = int(b);
      parsed.m_facts.m_nTakenDay = int(c);
      next = 1;
    } else if (name == "size" && next <= 1) {
      QVarLengthArray<QByteArrayView, 9> parts;
      if (!Split(value, 'x', 2, &parts) || parts.size() != 2 || !ParseNumber(parts[0], kLargestSide, &a) || !ParseNumber(parts[1], kLargestSide, &b) ||
          a == 0 || b == 0)
        return false;
      parsed.m_facts.m_nWidth = int(a);
      parsed.m_facts.m_nHeight = int(b);
      next = 2;
    } else if (name == "duration" && next <= 2) {
      // The same bound as in IsSane, where the length must be below kLongestMs.
      if (!ParseNumber(value, kLongestMs - 1, &a)) return false;
      parsed.m_facts.m_nDurationMs = a;
      next = 3;
    } else {
      // A taken, size or duration that comes too late also lands here, matches no tag name and is
      // refused.
      int which = 0;
      while (which < 3 && name != kTagNames[which]) ++which;
      if (which == 3 || next > 3 + which || !ParseTagWord(value, TagOf(parsed.m_tags, which))) return false;
      // After an artist `next` is 5, so an album, at place 5, may follow, but a title, at 3, may
      // not.
      next = 4 + which;
    }
  }
  // Facts only where they were read.
  if (parsed.m_read != ERead::Read && words.size() > 3) return false;
  *key = words[0].toByteArray();
  *record = parsed;
  return true;
}

QByteArray FormatFacts(const std::map<QByteArray, SFactsRecord>& records) {
  QByteArray text = QByteArray(kFirstLine) + '\n';
  // 64 bytes a record is only a guess that saves regrowing; longer lines still fit.
  text.reserve(text.size() + static_cast<qsizetype>(records.size()) * 64);
  for (const auto& [key, record] : records) text += record.Line(key) + '\n';
  return text;
}

bool ParseFacts(const QByteArray& text, QHash<QByteArray, SFactsRecord>* records) {
  const QByteArrayView first(kFirstLine);
  // The line end is checked too, so a first line that merely begins like ours, with one more
  // digit, is refused. The size test keeps the index in range.
  if (!text.startsWith(first) || text.size() == first.size() || text[first.size()] != '\n') return false;
  QByteArray key;
  SFactsRecord record;
  for (qsizetype at = first.size() + 1; at < text.size();) {
    qsizetype end = text.indexOf('\n', at);
    // A line cut short, as by a full disk, is no record.
    if (end < 0) break;
    // A key already in `records`, from this text or an earlier one, has its record replaced.
    if (SFactsRecord::ParseLine(QByteArrayView(text).sliced(at, end - at), &key, &record)) records->insert(key, record);
    at = end + 1;
  }
  return true;
}
