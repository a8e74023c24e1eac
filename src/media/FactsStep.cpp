#include "media/FactsStep.h"

#include <QCryptographicHash>
#include <QSet>
#include <map>
#include <set>
#include <QThread>

#include "media/CompanionFolder.h"
#include "media/ContentSignature.h"
#include "media/FactsReader.h"
#include "media/FactsRecord.h"
#include "media/FileMessages.h"
#include "media/MediaRunner.h"
#include "platform/DescriptorIo.h"
#include "platform/FileDescriptor.h"
#include "platform/ResourceShortage.h"
#include "platform/SourceFile.h"
#include "platform/SystemReason.h"

// A fact counts only for the kinds that have it: with only durations wanted, a picture gives false
// and is never handed to the reader.
bool SFactsWanted::AnyOf(EFileKind kind) const {
  switch (kind) {
    case EFileKind::Image:
      return m_bTaken || m_bDimensions;
    case EFileKind::Video:
      return m_bDimensions || m_bDuration;
    case EFileKind::Sound:
      return m_bDuration;
    case EFileKind::Other:
      break;
  }
  return false;
}

namespace {

// Only what the page shows.
SMediaFacts Asked(const SMediaFacts& facts, const SFactsWanted& wanted) {
  // Starts with the defaults, so a fact not asked for stays as SMediaFacts first has it.
  SMediaFacts asked;
  if (wanted.m_bTaken) {
    asked.m_nTakenYear = facts.m_nTakenYear;
    asked.m_nTakenMonth = facts.m_nTakenMonth;
    asked.m_nTakenDay = facts.m_nTakenDay;
  }
  if (wanted.m_bDimensions) {
    asked.m_nWidth = facts.m_nWidth;
    asked.m_nHeight = facts.m_nHeight;
  }
  if (wanted.m_bDuration) asked.m_nDurationMs = facts.m_nDurationMs;
  return asked;
}

}  // namespace

CFactsStep::CFactsStep(IFactsReader& reader, CCompanionFolder& folder, const SFactsWanted& wanted, bool bKeep,
                       int threads)
    : m_reader(reader),
      m_folder(folder),
      m_wanted(wanted),
      m_bKeep(bKeep),
      m_nThreads(threads > 0 ? threads : QThread::idealThreadCount()) {}

IEntryMedia::EEnd CFactsStep::Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& /*listed*/,
                                  IProgressWindow& progress, int firstPosition, int lastPosition,
                                  std::vector<SMadeMedia>* made, QString* reason) {
  made->assign(sources.size(), SMadeMedia());
  if (sources.empty()) return IEntryMedia::EEnd::Done;
  const CMediaRunner runner(sources);

  if (!m_bLoaded) Load();
  const QHash<QByteArray, SFactsRecord>& earlier = m_found;

  std::vector<QByteArray> keys(sources.size());
  std::vector<SFactsRecord> records(sources.size());
  std::vector<char> recorded(sources.size(), 0);
  // False only when the process is short of descriptors or processes: the
  // file would be read on a machine with more to spare. A record goes into
  // the folder only once every source is done.
  auto readOne = [&](size_t index, const std::atomic<bool>& bStop, QString* failure) {
    const QByteArray& source = sources[index];
    SMadeMedia& result = (*made)[index];
    result.m_bFinished = true;
    SSourceStamp stamp;
    if (!CCompanionFolder::ReadStamp(source, &stamp)) return true;
    const QByteArray key = CCompanionFolder::DerivedKey(kVariant, source, stamp);
    SFactsRecord record;
    const auto kept = m_bKeep ? earlier.constFind(key) : earlier.constEnd();
    if (kept != earlier.constEnd() && (kept->m_read != SFactsRecord::ERead::NotRead || !m_wanted.AnyOf(kept->m_kind))) {
      record = *kept;
    } else {
      QString why;
      const CFileDescriptor file(OpenSourceFile(source, &why));
      // A folder, or a file gone since the list was made: nothing to keep.
      if (!file.IsOpen()) {
        if (!IsResourceShortage(errno)) return true;
        result.m_bFinished = false;
        *failure = SourceFailure(source, why);
        return false;
      }
      record.m_kind = CContentSignature::KindOfOpenFile(file.Get(), source);
      if (m_wanted.AnyOf(record.m_kind)) {
        SFactsNote note;
        const EFactsRead read =
            m_reader.ReadFacts(file.Get(), record.m_kind, &record.m_facts, &bStop, &record.m_tags, &note);
        CFileMessages::Tell(source, note.m_message);
        switch (read) {
          case EFactsRead::Read:
            record.m_read = SFactsRecord::ERead::Read;
            break;
          case EFactsRead::Unreadable:
            // A stop cuts the reading short: that is no file that cannot be
            // read.
            if (bStop.load()) {
              result.m_bFinished = false;
              return true;
            }
            record.m_read = SFactsRecord::ERead::Failed;
            record.m_facts = SMediaFacts();
            record.m_tags = SMediaTags();
            break;
          case EFactsRead::Stopped:
            result.m_bFinished = false;
            return true;
          case EFactsRead::NotRun:
            result.m_bFinished = false;
            *failure = SourceFailure(source, note.m_sReason);
            return false;
        }
      }
    }
    result.m_media.m_facts = Asked(record.m_facts, m_wanted);
    result.m_media.m_tags = record.m_tags;
    keys[index] = key;
    records[index] = record;
    recorded[index] = 1;
    return true;
  };

  QString failure;
  CParallelRun::EEnd end = runner.Run(m_nThreads, progress, firstPosition, lastPosition, {}, readOne, &failure);
  // The records of every source done, also after a cancel: the next run
  // takes them up.
  if (m_bKeep && end != CParallelRun::EEnd::Failed) {
    std::map<QByteArray, SFactsRecord> page;
    for (size_t first : runner.Firsts())
      if (recorded[first]) page.emplace(keys[first], records[first]);
    if (!page.empty()) {
      const QByteArray text = FormatFacts(page);
      const QByteArray name = NameOf(text);
      bool bKept = m_whole.contains(name);
      if (!bKept) {
        CNewFile file(m_folder, name);
        QString why;
        bKept = file.IsOpen() && WriteAll(file.Fd(), text) && file.Publish(name, &why);
        if (!bKept && why.isEmpty()) why = file.IsOpen() ? SystemReason(errno) : file.Reason();
        if (!bKept) failure = m_folder.ReasonAt(why);
      }
      if (bKept) {
        for (size_t first : runner.Firsts())
          if (recorded[first]) (*made)[first].m_name = name;
        // A run cut short has no page to name the file, yet the next one
        // reads only what the page's list names.
        QString ignored;
        if (end == CParallelRun::EEnd::Cancelled) m_folder.RecordUses({name}, &ignored);
      } else {
        end = CParallelRun::EEnd::Failed;
      }
    }
  }
  runner.CopyToRepeats(*made);
  return StepEnd(end, failure, reason);
}

void CFactsStep::Load() {
  m_bLoaded = true;
  m_found.clear();
  m_whole.clear();
  if (!m_bKeep) return;
  // Only the facts this page's own list names are read: a file of the form
  // that another page keeps, or that anyone planted, costs nothing.
  const std::set<QByteArray> own = m_folder.OwnUses();
  for (const QByteArray& name : own) {
    SDerivedName parts;
    if (!CCompanionFolder::ParseDerivedName(name, &parts) || parts.m_suffix != kSuffix || parts.m_nWidth != 0) continue;
    QByteArray text;
    // A file whose text is not what its name says is none of ours: none of
    // its records is taken.
    if (m_folder.ReadOwnFile(name, kMostFactsBytes, &text) && NameOf(text) == name && ParseFacts(text, &m_found))
      m_whole.insert(name);
  }
}

bool CFactsStep::KnownKind(const QByteArray& source, EFileKind* kind) const {
  if (m_found.isEmpty()) return false;
  SSourceStamp stamp;
  if (!CCompanionFolder::ReadStamp(source, &stamp)) return false;
  const auto found = m_found.constFind(CCompanionFolder::DerivedKey(kVariant, source, stamp));
  if (found == m_found.constEnd()) return false;
  *kind = found->m_kind;
  return true;
}

QByteArray CFactsStep::NameOf(const QByteArray& text) {
  // The first 16 bytes of the hash make 32 hex digits.
  return CCompanionFolder::DerivedName(
      QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(kKeyBytes).toHex(), kSuffix);
}
