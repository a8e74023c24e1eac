// A worker that answers as the test asks, to try the program's end of the
// protocol against every answer a real worker could give when a file has
// broken it: PEMTAR_FAKE_ANSWER says how, PEMTAR_FAKE_FACTS that it speaks
// for facts rather than thumbnails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "facts/FactsWorkerProtocol.h"
#include "thumbnail/ThumbnailWorkerProtocol.h"
#include "worker/WorkerSide.h"

namespace {

bool Is(const char* answer, const char* name) { return std::strcmp(answer, name) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (BeginWorker(argc, argv) <= 0) return 2;
  const char* answer = std::getenv("PEMTAR_FAKE_ANSWER");
  if (!answer) answer = "good";
  const bool bFacts = std::getenv("PEMTAR_FAKE_FACTS") != nullptr;
  for (;;) {
    SThumbnailRequest thumbnail;
    SFactsRequest facts;
    int fds[kMostRequestFds] = {-1, -1, -1};
    const bool bGot = bFacts ? ReceiveRequest(&facts, sizeof facts, fds, 1, 1)
                             : ReceiveRequest(&thumbnail, sizeof thumbnail, fds, kFewestRequestFds, kMostRequestFds);
    if (!bGot) return 0;
    if (Is(answer, "none")) return 1;
    if (Is(answer, "late")) sleep(30);
    if (Is(answer, "print")) std::fprintf(stderr, "\x1b[1mlib\x1b[0m: warning\tof this file\nand more\n");
    // Far more than the program keeps: the worker must neither wait for
    // its reader nor have it read without end.
    if (Is(answer, "flood"))
      for (int line = 0; line < 100000; ++line) std::fprintf(stderr, "flood %d\n", line);
    SThumbnailReply thumbnailReply;
    SFactsReply factsReply;
    if (bFacts) {
      factsReply.m_nRead = Is(answer, "wrong") ? 2 : 1;
      factsReply.m_facts.m_nWidth = 640;
      factsReply.m_facts.m_nHeight = 480;
    } else {
      thumbnailReply.m_nResult = 0;  // Made
      thumbnailReply.m_nWidth = Is(answer, "wrong") ? thumbnail.m_nBox + 1 : 10;
      thumbnailReply.m_nHeight = 5;
      if (write(fds[1], "thumbnail", 9) != 9) return 1;
    }
    const char* reply = bFacts ? reinterpret_cast<const char*>(&factsReply) : reinterpret_cast<const char*>(&thumbnailReply);
    const size_t bytes = bFacts ? sizeof factsReply : sizeof thumbnailReply;
    if (!SendReply(reply, Is(answer, "short") ? bytes / 2 : bytes)) return 1;
    for (int i = 0; i < (bFacts ? 1 : kMostRequestFds); ++i)
      if (fds[i] >= 0) close(fds[i]);
  }
}
