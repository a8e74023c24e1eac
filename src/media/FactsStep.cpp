#include "media/FactsStep.h"

#include <QSet>
#include <QThread>

#include "media/CompanionFolder.h"
#include "media/ContentSignature.h"
#include "media/FactsReader.h"
#include "media/FactsRecord.h"
#include "media/MediaRunner.h"
#include "platform/DescriptorIo.h"
#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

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

IEntryMedia::EEnd CFactsStep::Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                                  IProgressWindow& progress, int firstPosition, int lastPosition,
                                  std::vector<SMadeMedia>* made, QString* reason) {
  made->assign(sources.size(), SMadeMedia());
  if (sources.empty()) return IEntryMedia::EEnd::Done;
  const CMediaRunner runner(sources);
  QSet<QByteArray> records;
  if (m_bKeep)
    for (const QByteArray& name : listed) {
      SDerivedName parts;
      if (CCompanionFolder::ParseDerivedName(name, &parts) && parts.m_suffix == kSuffix && parts.m_nWidth == 0)
        records.insert(name);
    }

  // False only when the folder could not take a record.
  auto readOne = [&](size_t index, const std::atomic<bool>& bStop, QString* failure) {
    const QByteArray& source = sources[index];
    SMadeMedia& result = (*made)[index];
    result.m_bFinished = true;
    SSourceStamp stamp;
    if (!CCompanionFolder::ReadStamp(source, &stamp)) return true;
    const QByteArray name =
        CCompanionFolder::DerivedName(CCompanionFolder::DerivedKey(kVariant, source, stamp), kSuffix);
    SFactsRecord record;
    QByteArray text;
    const bool bFound = records.contains(name) && m_folder.ReadOwnFile(name, kMostRecordBytes, &text) &&
                        SFactsRecord::Parse(text, &record);
    if (bFound && (record.m_read != SFactsRecord::ERead::NotRead || !m_wanted.AnyOf(record.m_kind))) {
      result.m_media.m_facts = Asked(record.m_facts, m_wanted);
      result.m_name = name;
      return true;
    }

    QString why;
    const CFileDescriptor file(OpenSourceFile(source, &why));
    // A folder, or a file gone since the list was made: nothing to keep.
    if (!file.IsOpen()) return true;
    record = SFactsRecord();
    record.m_kind = CContentSignature::KindOfOpenFile(file.Get(), source);
    if (m_wanted.AnyOf(record.m_kind)) {
      switch (m_reader.ReadFacts(file.Get(), record.m_kind, &record.m_facts, &bStop)) {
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
          break;
        case EFactsRead::Stopped:
          result.m_bFinished = false;
          return true;
      }
    }
    result.m_media.m_facts = Asked(record.m_facts, m_wanted);
    if (!m_bKeep) return true;
    CNewFile kept(m_folder, name);
    if (!kept.IsOpen() || !WriteAll(kept.Fd(), record.Format()) || !kept.Publish(name, failure)) {
      if (failure->isEmpty()) *failure = kept.IsOpen() ? SystemReason(errno) : kept.Reason();
      return false;
    }
    result.m_name = name;
    return true;
  };

  QString failure;
  const CParallelRun::EEnd end = runner.Run(m_nThreads, progress, firstPosition, lastPosition, {}, readOne, &failure);
  runner.CopyToRepeats(*made);
  return StepEnd(end, m_folder, failure, reason);
}
