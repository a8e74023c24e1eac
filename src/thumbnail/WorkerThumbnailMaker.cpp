/*
 * Each picture goes to a pooled worker process as a small request with its descriptors, and the
 * answer comes back as plain numbers and text. TakeReply checks that reply against what was asked
 * before any of it is copied into the result. A refused reply ends the worker, and a pool call
 * that fails is reported as NotRun with the pool's reason.
 */
#include "thumbnail/WorkerThumbnailMaker.h"

#include <cstring>

#include "thumbnail/ThumbnailWorkerProtocol.h"

CWorkerThumbnailMaker::CWorkerThumbnailMaker(QByteArray program, SThumbnailLimits limits)
    : m_workers(std::move(program), limits) {}

QByteArray CWorkerThumbnailMaker::InstalledProgram() {
  return CWorkerPool::InstalledProgram("PEMTAR_THUMBNAILER", "pemtar-thumbnailer");
}

namespace {

// What the worker says of a picture, taken only when it could be so.
bool TakeReply(const SThumbnailReply& reply, int box, int view, SThumbnail* made) {
  const auto result = static_cast<EThumbnail>(reply.m_nResult);
  const bool bSized = reply.m_nWidth > 0 && reply.m_nHeight > 0;
  // Either no view size at all or a full one: 800 by 0 is refused, and so is any size when `view`
  // is -1.
  const bool bViewSense = (reply.m_nViewWidth == 0 && reply.m_nViewHeight == 0) ||
                          (view >= 0 && result == EThumbnail::Made && reply.m_nViewWidth > 0 &&
                           reply.m_nViewHeight > 0 && reply.m_nViewWidth <= kViewSide &&
                           reply.m_nViewHeight <= kViewSide);
  // With a box of 240, Made at 240 by 160 passes and at 241 by 160 does not; a number outside
  // these four results fails too.
  const bool bSense = (result == EThumbnail::Made && bSized && reply.m_nWidth <= box && reply.m_nHeight <= box) ||
                      (result == EThumbnail::InsideBox && bSized) || result == EThumbnail::Undecodable ||
                      result == EThumbnail::WriteFailed;
  if (!bSense || !bViewSense) return false;
  made->m_result = result;
  made->m_nWidth = reply.m_nWidth;
  made->m_nHeight = reply.m_nHeight;
  made->m_nViewWidth = reply.m_nViewWidth;
  made->m_nViewHeight = reply.m_nViewHeight;
  char reason[sizeof reply.m_reason];
  std::memcpy(reason, reply.m_reason, sizeof reason);
  // The bytes may come without a terminator, so the last one is overwritten before the text is
  // read.
  reason[sizeof reason - 1] = 0;
  made->m_sReason = QString::fromUtf8(reason);
  return true;
}

}  // namespace

SThumbnail CWorkerThumbnailMaker::MakeThumbnail(int source, int box, int destination, const std::atomic<bool>* cancel,
                                                int view) {
  SThumbnail made;
  if (cancel && cancel->load()) return made;
  SThumbnailRequest request;
  request.m_nBox = box;
  const int fds[kMostRequestFds] = {source, destination, view};
  // Without a view copy the count stops short of the -1 in the last slot.
  const int count = view >= 0 ? kMostRequestFds : kFewestRequestFds;
  QString reason;
  const bool bCalled = m_workers.Call(
      [&](CWorkerProcess& worker) {
        made = SThumbnail();
        if (cancel && cancel->load()) return CWorkerProcess::EEnd::Cancelled;
        SThumbnailReply reply;
        const CWorkerProcess::EEnd end =
            worker.Exchange(&request, sizeof request, fds, count, &reply, sizeof reply, cancel);
        // Taken before the outcome is looked at, so that it is kept for a lost worker too.
        made.m_message = worker.Message();
        if (end != CWorkerProcess::EEnd::Replied) return end;
        if (TakeReply(reply, box, view, &made)) return end;
        const QByteArray message = made.m_message;
        made = SThumbnail();
        made.m_message = message;
        worker.End();
        return CWorkerProcess::EEnd::Lost;
      },
      &reason);
  if (!bCalled) {
    made.m_result = EThumbnail::NotRun;
    made.m_sReason = reason;
  }
  return made;
}
