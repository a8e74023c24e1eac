#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "media/MediaMakers.h"
#include "output/PageWriter.h"
#include "page/FileList.h"
#include "page/PageSettings.h"
#include "platform/CodePage.h"

class IFileSystem;
class ILocalTime;
class IMessageBox;
class IProgressFactory;
class IPageSink;
class IStatusReaderFactory;
class CPageMedia;
class CViewerFiles;

// How a job ended, and where it put its page.
struct SPageJobResult {
  // kCancelled after the writer's own message, kNotWritten after the
  // write-failure message with the system's reason on a line of its own.
  CPageWriter::EResult m_status = CPageWriter::kNotWritten;
  QByteArray m_path;  // the save path made full
  // False for a device or a pipe, such as standard output, which has no
  // place of its own to name or open.
  bool m_bRegularFile = false;

  bool Written() const { return m_status == CPageWriter::kWritten; }
};

// One page job after the settings are confirmed: build the page, create the
// folders along the save path, write it. The windows and the command line
// both run it, each with the makers of the files shown beside the page.
class CPageJob {
 public:
  // Without `statusReaders` the builder asks `fileSystem` for each status;
  // `makers` make the files shown beside the page, where the settings ask.
  CPageJob(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress, IMessageBox& messageBox,
           ECodePage codePage, IStatusReaderFactory* statusReaders = nullptr, const SMediaMakers& makers = {});

  SPageJobResult Run(const CFileList& fileList, const SPageSettings& settings);

  // The building and the writing of Run one at a time, each on the save path
  // made full, without the folders or the messages around them.
  QByteArray BuildPage(const CFileList& fileList, const SPageSettings& settings);
  CPageWriter::EResult WritePage(const QByteArray& savePath, const QByteArray& text, QString* reason);

  // Asks whether to open the written page: true on Yes. The opening is the
  // caller's, which outlives the job to hear how it went.
  bool OfferToOpen();

  // Whether a job waits while another run is using the page's companion
  // folder (the default), or fails at once.
  void SetWaitForFolder(bool bWait) { m_bWaitForFolder = bWait; }
  // For a program that ends once its one page is written: from the moment
  // the page is in place until the program ends, a stop signal ends it as a
  // job that is done (status 0, no line), never as one cut short.
  void SetDoneToTheEnd(bool bToTheEnd) { m_bDoneToTheEnd = bToTheEnd; }
  // After Run wrote the page: why files the page no longer uses may have
  // stayed in its companion folder, as one line; empty when none did.
  const QString& PruneWarning() const { return m_pruneWarning; }

 private:
  SPageJobResult BuildAndWrite(const CFileList& fileList, const SPageSettings& settings, QString* reason);
  // The pages of `perPage` entries each, the first into the open `writer`;
  // with `bAlbums` a set for the first page and one for each folder, of
  // one page each when `perPage` is 0.
  CPageWriter::EResult WritePages(const CFileList& fileList, const SPageSettings& settings, int perPage,
                                  bool bAlbums, const QByteArray& savePath, CPageWriter& writer, CPageMedia& media,
                                  CViewerFiles* viewer, QString* reason, bool* bRegularFile);
  QByteArray Build(const CFileList& fileList, const QByteArray& savePath, const SPageSettings& settings,
                   CPageMedia* media, CViewerFiles* viewer, IPageSink* sink);
  CPageWriter::EResult Write(const QByteArray& savePath, const QByteArray& text, QString* reason, bool* bRegularFile);

  IFileSystem& m_fileSystem;
  const ILocalTime& m_localTime;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
  ECodePage m_codePage;
  IStatusReaderFactory* m_statusReaders;
  SMediaMakers m_makers;
  bool m_bWaitForFolder = true;
  bool m_bDoneToTheEnd = false;
  QString m_pruneWarning;
};
