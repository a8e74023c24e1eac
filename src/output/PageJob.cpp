#include "output/PageJob.h"

#include <QFile>
#include <new>

#include "output/PageMedia.h"
#include "output/PageWriter.h"
#include "page/PageBuilder.h"
#include "page/PathTools.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/SystemTexts.h"
#include "selection/DropIntake.h"

CPageJob::CPageJob(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress,
                   IMessageBox& messageBox, ECodePage codePage, const SMediaMakers& makers)
    : m_fileSystem(fileSystem),
      m_localTime(localTime),
      m_progress(progress),
      m_messageBox(messageBox),
      m_codePage(codePage),
      m_makers(makers) {}

int CPageJob::Run(const std::vector<QByteArray>& fileList, const SPageSettings& settings) {
  QString reason;
  int result = CPageWriter::kNotWritten;
  // Exceptions stay inside the core. Running out of memory unwinds the page
  // text and the file being written, so the previous page stays and there is
  // room again to say what happened.
  try {
    result = BuildAndWrite(fileList, settings, &reason);
  } catch (const std::bad_alloc&) {
    reason = QString::fromLatin1(CPageWriter::kOutOfMemory);
  }
  if (result == CPageWriter::kWritten) return 1;
  if (result == CPageWriter::kCancelled) return 0;
  try {
    QString text = QString::fromUtf8(SystemTexts::kWriteFailed);
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    m_messageBox.Show(text, QString::fromUtf8(SystemTexts::kCaptionError3), EMessageButtons::Ok);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int CPageJob::BuildAndWrite(const std::vector<QByteArray>& fileList, const SPageSettings& settings, QString* reason) {
  // A typed relative path is taken against the current folder: relative
  // links are only right between full paths.
  const QByteArray savePath = FullPathOf(QFile::encodeName(settings.m_sPath));
  CPageMedia media(savePath, settings, m_makers);
  CPageBuilder builder(m_fileSystem, m_localTime, m_progress, m_messageBox, m_codePage);
  if (media.IsOn()) builder.UseMedia(&media);
  const QByteArray page =
      builder.BuildPage(fileList, savePath, settings.m_sTitle.toUtf8(), settings.m_nPath, settings.m_nFileName,
                        settings.m_bSize, settings.m_bCreateDay, settings.m_bRenewalDay);
  // The files the page names are on the disk before it is.
  if (media.IsOn() && !media.Finish(reason)) return CPageWriter::kNotWritten;

  // Only once the page is complete, right before it is written.
  CPathTools().CreateFolders(savePath, m_fileSystem);
  CPageWriter writer(m_fileSystem, m_progress, m_messageBox);
  const int result = writer.WritePage(savePath, page, reason);
  // Only the page in place may let the previous page's files go.
  if (result == CPageWriter::kWritten) media.Prune();
  return result;
}

void CPageJob::OfferToOpen(const QString& savePath) {
  const int answer = m_messageBox.Show(QString::fromUtf8(SystemTexts::kPageCreatedOpen),
                                       QString::fromUtf8(SystemTexts::kCaptionNotice), EMessageButtons::YesNo);
  if (answer == kResultYes) OpenWithDesktop(savePath);
}
