#include "output/PageWriter.h"

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProgressWindow.h"
#include "platform/SystemTexts.h"

CPageWriter::CPageWriter(IFileSystem& fileSystem, IProgressFactory& progress, IMessageBox& messageBox)
    : m_fileSystem(fileSystem), m_progress(progress), m_messageBox(messageBox) {}

int CPageWriter::WritePage(QByteArray m_sPath, const QByteArray& text, QString* reason) {
  std::unique_ptr<IProgressWindow> progress = m_progress.CreateProgressWindow();
  progress->OpenWindow();
  progress->SetBarRange(0, 100);
  progress->ShowStatus(QString::fromUtf8(SystemTexts::kCreatingPage));

  QString failure;
  std::unique_ptr<IOutputFile> file = m_fileSystem.OpenForReplace(m_sPath, &failure);
  if (!file) {
    if (reason) *reason = failure;
    return 0;
  }

  const qint64 length = text.size();
  const qint64 chunks = length / kChunkSize;
  const qint64 remainder = length % kChunkSize;
  bool cancelled = false;
  for (qint64 k = 0; k < chunks; ++k) {
    if (!file->Write(text.constData() + k * kChunkSize, kChunkSize)) {
      if (reason) *reason = file->ErrorText();
      return 0;
    }
    if (progress->PollCancel()) {
      m_messageBox.Show(QString::fromUtf8(SystemTexts::kStopped), QString::fromUtf8(SystemTexts::kCaptionNotice),
                        EMessageButtons::Ok);
      cancelled = true;
      break;
    }
    progress->ShowProgress(static_cast<int>(100 * (k + 1) * kChunkSize / length));
  }
  // After a cancel the page keeps the whole chunks written before it, and
  // nothing after them.
  if (!cancelled && remainder > 0 && !file->Write(text.constData() + chunks * kChunkSize, remainder)) {
    if (reason) *reason = file->ErrorText();
    return 0;
  }
  if (!file->Commit()) {
    if (reason) *reason = file->ErrorText();
    return 0;
  }
  file.reset();
  progress.reset();
  return 1;
}
