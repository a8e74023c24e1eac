// pemtar-facts: reads the facts of files for the program that started it,
// one file at a time, for as long as that program keeps its end of the
// socket open, under the limits every worker keeps.
#include <unistd.h>

#include <cstring>
#include <new>

#include "facts/FactsWorkerProtocol.h"
#include "facts/HeaderFacts.h"
#include "media/FactsRecord.h"
#include "worker/WorkerSide.h"

int main(int argc, char** argv) {
  const long seconds = BeginWorker(argc, argv);
  if (seconds <= 0) return 2;
  // Before any file is read, while memory is plentiful.
  CHeaderFacts::Begin();
  SFactsRequest request;
  int fds[1];
  while (ReceiveRequest(&request, sizeof request, fds, 1, 1)) {
    AllowSeconds(static_cast<rlim_t>(seconds));
    SMediaFacts facts;
    SMediaTags tags;
    bool bRead = false;
    const int kind = request.m_nKind;
    if (kind >= 0 && kind <= static_cast<int>(EFileKind::Other)) {
      try {
        bRead = CHeaderFacts::Read(fds[0], static_cast<EFileKind>(kind), &facts, &tags);
      } catch (const std::bad_alloc&) {
        // Out of its address space: the file is lost, the worker is not.
      }
    }
    close(fds[0]);
    if (!bRead || !SFactsRecord::IsSane(facts)) facts = SMediaFacts();
    if (!bRead) tags = SMediaTags();
    SFactsReply reply;
    reply.m_nRead = bRead ? 1 : 0;
    reply.m_facts = facts;
    const QByteArray* texts[3] = {&tags.m_title, &tags.m_artist, &tags.m_album};
    for (int i = 0; i < 3; ++i) {
      if (!SMediaTags::IsSane(*texts[i])) continue;
      reply.m_tags[i].m_nLength = static_cast<uint8_t>(texts[i]->size());
      std::memcpy(reply.m_tags[i].m_text, texts[i]->constData(), static_cast<size_t>(texts[i]->size()));
    }
    if (!SendReply(&reply, sizeof reply)) return 1;
  }
  return 0;
}
