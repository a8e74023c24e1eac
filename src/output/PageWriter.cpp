#include "output/PageWriter.h"

#include <algorithm>
#include <new>

#include "platform/BackgroundOpener.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProgressWindow.h"
#include "platform/SystemTexts.h"

CPageWriter::CPageWriter(IFileSystem& fileSystem, IProgressFactory& progress, IMessageBox& messageBox)
    : m_fileSystem(fileSystem), m_progress(progress), m_messageBox(messageBox) {}

CPageWriter::~CPageWriter() = default;

CPageWriter::EResult CPageWriter::WritePage(QByteArray savePath, const QByteArray& text, QString* reason,
                                            bool* bRegularFile) {
  // Exceptions stay inside the core; the file and the progress window are
  // released on the way out, so the previous page stays.
  try {
    std::unique_ptr<IProgressWindow> progress = OpenPageProgress(m_progress);
    bool bCancelled = false;
    if (!Open(savePath, reason, &bCancelled, progress.get())) return bCancelled ? kCancelled : kNotWritten;
    return WriteRest(*progress, text, reason, bRegularFile);
  } catch (const std::bad_alloc&) {
    if (reason) *reason = QString::fromLatin1(kOutOfMemory);
    m_file.reset();
    return kNotWritten;
  }
}

namespace {

// A window for a wait that is long, opened only once the opener first asks
// it for Cancel: an open that ends at once shows none.
class CWindowOnDemand : public IProgressWindow {
 public:
  explicit CWindowOnDemand(IProgressFactory& factory) : m_factory(factory) {}
  bool OpenWindow() override { return true; }
  void SetBarRange(int, int) override {}
  void ShowStatus(const QString&) override {}
  void ShowProgress(int position) override { Window().ShowProgress(position); }
  bool PollCancel() override { return Window().PollCancel(); }

 private:
  IProgressWindow& Window() {
    if (!m_window) m_window = OpenPageProgress(m_factory);
    return *m_window;
  }
  IProgressFactory& m_factory;
  std::unique_ptr<IProgressWindow> m_window;
};

}  // namespace

bool CPageWriter::Open(const QByteArray& path, QString* reason, bool* bCancelledOut, IProgressWindow* window) {
  QString failure;
  bool bCancelled = false;
  if (window) {
    m_file = CBackgroundOpener::Open(m_fileSystem, path, *window, &failure, &bCancelled);
  } else {
    CWindowOnDemand onDemand(m_progress);
    m_file = CBackgroundOpener::Open(m_fileSystem, path, onDemand, &failure, &bCancelled);
  }
  if (bCancelledOut) *bCancelledOut = bCancelled;
  if (bCancelled) {
    ShowStopped(m_messageBox);
    return false;
  }
  if (!m_file && reason) *reason = failure;
  m_taken = 0;
  m_bTakeFailed = false;
  return m_file != nullptr;
}

bool CPageWriter::TakesAhead() const { return m_file && m_file->IsUnseenUntilCommit(); }

bool CPageWriter::IsRegularFile() const { return m_file && m_file->IsRegularFile(); }

bool CPageWriter::Take(const char* data, qsizetype length) {
  if (!m_file || m_bTakeFailed || !m_file->Write(data, length)) {
    m_bTakeFailed = true;
    return false;
  }
  m_taken += length;
  return true;
}

bool CPageWriter::TakeFailed(QString* reason) const {
  if (!m_bTakeFailed) return false;
  if (reason && m_file) *reason = m_file->ErrorText();
  return true;
}

CPageWriter::EResult CPageWriter::Finish(const QByteArray& rest, QString* reason, bool* bRegularFile) {
  try {
    if (!m_file || m_bTakeFailed) {
      if (reason && m_file) *reason = m_file->ErrorText();
      m_file.reset();
      return kNotWritten;
    }
    std::unique_ptr<IProgressWindow> progress = OpenPageProgress(m_progress);
    return WriteRest(*progress, rest, reason, bRegularFile);
  } catch (const std::bad_alloc&) {
    if (reason) *reason = QString::fromLatin1(kOutOfMemory);
    m_file.reset();
    return kNotWritten;
  }
}

CPageWriter::EResult CPageWriter::WriteRest(IProgressWindow& progress, const QByteArray& rest, QString* reason,
                                            bool* bRegularFile) {
  // However it ends, the file goes before the progress window; dropped
  // uncommitted, it leaves the previous page as it was.
  const std::unique_ptr<IOutputFile> file = std::move(m_file);
  auto failed = [&]() {
    if (reason) *reason = file->ErrorText();
    return kNotWritten;
  };
  // Positions count the whole page, the bytes taken while it was built
  // included, so the bar shows how much of it is on the disk.
  const qint64 length = m_taken + rest.size();
  const qint64 takenChunks = m_taken / kChunkSize;
  const qint64 chunks = rest.size() / kChunkSize;
  const qint64 remainder = rest.size() % kChunkSize;
  for (qint64 first = 0; first < chunks; first += kGatherChunks) {
    const qint64 count = std::min<qint64>(kGatherChunks, chunks - first);
    if (!file->Write(rest.constData() + first * kChunkSize, count * kChunkSize)) return failed();
    for (qint64 k = first; k < first + count; ++k) {
      if (progress.PollCancel()) {
        ShowStopped(m_messageBox);
        return kCancelled;
      }
      progress.ShowProgress(static_cast<int>(100 * (takenChunks + k + 1) * kChunkSize / length));
    }
  }
  if (remainder > 0 && !file->Write(rest.constData() + chunks * kChunkSize, remainder)) return failed();
  if (!file->Commit()) return failed();
  if (bRegularFile) *bRegularFile = file->IsRegularFile();
  return kWritten;
}
