// pemtar-thumbnailer: makes thumbnails for the program that started it, one
// picture at a time, for as long as that program keeps its end of the
// socket open, under the limits every worker keeps.
#include <unistd.h>

#include <QSemaphore>
#include <QThreadPool>
#include <QtGlobal>
#include <cstring>
#include <new>

#include "thumbnail/HeifLibrary.h"
#include "thumbnail/QtThumbnailMaker.h"
#include "thumbnail/ThumbnailWorkerProtocol.h"
#include "worker/WorkerSide.h"

namespace {

// A hostile file can have the image readers warn once per picture, or far
// more; the worker has no one to tell.
void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

int main(int argc, char** argv) {
  const long seconds = BeginWorker(argc, argv);
  if (seconds <= 0) return 2;
  qInstallMessageHandler(DropMessage);
  // Qt scales and converts a large picture on its global pool's threads,
  // and waits for them for ever when none can start, as when the address
  // space is nearly used up; from a thread of that pool it works alone. So
  // every picture is decoded on the pool's one thread, started while memory
  // is plentiful and kept.
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setMaxThreadCount(1);
  pool->setExpiryTimeout(-1);

  CQtThumbnailMaker maker;
  SThumbnailRequest request;
  int fds[kMostRequestFds];
  // libheif and its plugins are found once, before any file is read.
  HeifLibrary::Get();
  while (ReceiveRequest(&request, sizeof request, fds, kFewestRequestFds, kMostRequestFds)) {
    const int source = fds[0];
    const int destination = fds[1];
    const int view = fds[2];
    AllowSeconds(static_cast<rlim_t>(seconds));
    SThumbnail made;
    QSemaphore done;
    pool->start([&] {
      try {
        made = maker.MakeThumbnail(source, request.m_nBox, destination, nullptr, view);
      } catch (const std::bad_alloc&) {
        // Out of its address space: the picture is lost, the worker is not.
      }
      done.release();
    });
    done.acquire();
    close(source);
    close(destination);
    if (view >= 0) close(view);
    SThumbnailReply reply;
    reply.m_nResult = static_cast<int32_t>(made.m_result);
    reply.m_nWidth = made.m_nWidth;
    reply.m_nHeight = made.m_nHeight;
    reply.m_nViewWidth = made.m_nViewWidth;
    reply.m_nViewHeight = made.m_nViewHeight;
    const QByteArray reason = made.m_sReason.toUtf8().left(sizeof reply.m_reason - 1);
    std::memcpy(reply.m_reason, reason.constData(), reason.size());
    if (!SendReply(&reply, sizeof reply)) return 1;
  }
  return 0;
}
