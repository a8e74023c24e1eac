/*
 * Turns one open file into facts and tags by a single exchange with a pooled worker process. The
 * kind and the descriptor go out, and a fixed-size reply comes back. The caller's outputs are
 * cleared first and filled only once the whole reply has passed its checks, so every other result
 * leaves them empty.
 */
#include "facts/WorkerFactsReader.h"

#include "facts/FactsWorkerProtocol.h"
#include "media/FactsRecord.h"

CWorkerFactsReader::CWorkerFactsReader(QByteArray program, SWorkerLimits limits)
    : m_workers(std::move(program), limits) {}

QByteArray CWorkerFactsReader::InstalledProgram() {
  return CWorkerPool::InstalledProgram("PEMTAR_FACTS", "pemtar-facts");
}

SWorkerLimits CWorkerFactsReader::DefaultLimits() {
  SWorkerLimits limits;
  limits.m_nMemoryBytes = qint64(384) << 20;
  limits.m_nCpuSeconds = 2;
  limits.m_nWallMilliseconds = 20000;
  return limits;
}

EFactsRead CWorkerFactsReader::ReadFacts(int source, EFileKind kind, SMediaFacts* facts,
                                         const std::atomic<bool>* cancel, SMediaTags* tags, SFactsNote* note) {
  SFactsNote unasked;
  if (!note) note = &unasked;
  *note = SFactsNote();
  *facts = SMediaFacts();
  if (tags) *tags = SMediaTags();
  if (kind == EFileKind::Other) return EFactsRead::Unreadable;
  SFactsRequest request;
  request.m_nKind = static_cast<int32_t>(kind);
  EFactsRead read = EFactsRead::Unreadable;
  const bool bCalled = m_workers.Call(
      [&](CWorkerProcess& worker) {
    // Set again on each run of this lambda, so no earlier attempt's result can outlast it.
    read = EFactsRead::Unreadable;
    if (cancel && cancel->load()) {
      read = EFactsRead::Stopped;
      return CWorkerProcess::EEnd::Cancelled;
    }
    SFactsReply reply;
    const CWorkerProcess::EEnd end = worker.Exchange(&request, sizeof request, &source, 1, &reply, sizeof reply, cancel);
    note->m_message = worker.Message();
    if (end == CWorkerProcess::EEnd::Cancelled) read = EFactsRead::Stopped;
    // Without a reply the result stays Unreadable, or Stopped after a cancel.
    if (end != CWorkerProcess::EEnd::Replied) return end;
    const SMediaFacts& said = reply.m_facts;
    SMediaTags saidTags;
    QByteArray* texts[3] = {&saidTags.m_title, &saidTags.m_artist, &saidTags.m_album};
    bool bTagsSane = true;
    for (int i = 0; i < 3; ++i) {
      const SFactsReply::STag& tag = reply.m_tags[i];
      // The length comes from the other process, so it is checked before it bounds a read of
      // m_text.
      if (tag.m_nLength > SMediaTags::kMostBytes) bTagsSane = false;
      else *texts[i] = QByteArray(tag.m_text, tag.m_nLength);
      bTagsSane = bTagsSane && SMediaTags::IsSane(*texts[i]);
    }
    // A worker that says what no file can say is not trusted again.
    if ((reply.m_nRead != 0 && reply.m_nRead != 1) || !SFactsRecord::IsSane(said) || !bTagsSane ||
        (reply.m_nRead == 0 && (said.HasTaken() || said.HasDimensions() || said.HasDuration() || !saidTags.IsEmpty()))) {
      // The result is still Unreadable here, and nothing from the reply has reached the caller.
      worker.End();
      return CWorkerProcess::EEnd::Lost;
    }
    if (reply.m_nRead == 1) {
      *facts = said;
      if (tags) *tags = saidTags;
      read = EFactsRead::Read;
    }
    // An m_nRead of 0 also ends here as Replied: the file is Unreadable, but the worker did answer
    // properly.
    return end;
      },
      &note->m_sReason);
  if (!bCalled) return cancel && cancel->load() ? EFactsRead::Stopped : EFactsRead::NotRun;
  return read;
}
