#include "output/PageWriter.h"

#include <new>

#include "platform/BackgroundOpener.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProgressWindow.h"
#include "platform/SystemTexts.h"

CPageWriter::CPageWriter(IFileSystem& fileSystem, IProgressFactory& progress, IMessageBox& messageBox)
    : m_fileSystem(fileSystem), m_progress(progress), m_messageBox(messageBox) {}

int CPageWriter::WritePage(QByteArray m_sPath, const QByteArray& text, QString* reason, bool* bRegularFile) {
  // Exceptions stay inside the core; the file and the progress window are
  // released on the way out, so the previous page stays.
  try {
    return WriteInChunks(m_sPath, text, reason, bRegularFile);
  } catch (const std::bad_alloc&) {
    if (reason) *reason = QString::fromLatin1(kOutOfMemory);
    return kNotWritten;
  }
}

int CPageWriter::WriteInChunks(const QByteArray& m_sPath, const QByteArray& text, QString* reason, bool* bRegularFile) {
  std::unique_ptr<IProgressWindow> progress = m_progress.CreateProgressWindow();
  progress->OpenWindow();
  progress->SetBarRange(0, 100);
  progress->ShowStatus(QString::fromUtf8(SystemTexts::kCreatingPage));

  QString failure;
  bool bCancelled = false;
  std::unique_ptr<IOutputFile> file = CBackgroundOpener::Open(m_fileSystem, m_sPath, *progress, &failure, &bCancelled);
  if (bCancelled) {
    m_messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                      EMessageButtons::Ok);
    return kCancelled;
  }
  if (!file) {
    if (reason) *reason = failure;
    return kNotWritten;
  }

  const qint64 length = text.size();
  const qint64 chunks = length / kChunkSize;
  const qint64 remainder = length % kChunkSize;
  for (qint64 k = 0; k < chunks; ++k) {
    if (!file->Write(text.constData() + k * kChunkSize, kChunkSize)) {
      if (reason) *reason = file->ErrorText();
      return kNotWritten;
    }
    if (progress->PollCancel()) {
      // The new page is abandoned, and the file dropped uncommitted leaves
      // the previous page as it was.
      m_messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                        EMessageButtons::Ok);
      return kCancelled;
    }
    progress->ShowProgress(static_cast<int>(100 * (k + 1) * kChunkSize / length));
  }
  if (remainder > 0 && !file->Write(text.constData() + chunks * kChunkSize, remainder)) {
    if (reason) *reason = file->ErrorText();
    return kNotWritten;
  }
  if (!file->Commit()) {
    if (reason) *reason = file->ErrorText();
    return kNotWritten;
  }
  if (bRegularFile) *bRegularFile = file->IsRegularFile();
  file.reset();
  progress.reset();
  return kWritten;
}
