#pragma once

#include <QByteArray>
#include <vector>

#include "output/MediaMakers.h"
#include "page/PageSettings.h"
#include "platform/CodePage.h"

class IFileSystem;
class ILocalTime;
class IMessageBox;
class IProgressFactory;

// One page job after the settings are confirmed: build the page, create the
// folders along the save path, write it. The windows and the command line
// both run it, each with the makers of the files shown beside the page.
class CPageJob {
 public:
  CPageJob(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress, IMessageBox& messageBox,
           ECodePage codePage, const SMediaMakers& makers = {});

  // 1 when the page was written. 0 when the user cancelled the writing,
  // after the writer's own message, or when it failed, after the
  // write-failure message with the system's reason on a line of its own.
  int Run(const std::vector<QByteArray>& fileList, const SPageSettings& settings);

  // Asks whether to open the written page, and opens it on Yes.
  void OfferToOpen(const QString& savePath);

 private:
  // One of CPageWriter's results.
  int BuildAndWrite(const std::vector<QByteArray>& fileList, const SPageSettings& settings, QString* reason);

  IFileSystem& m_fileSystem;
  const ILocalTime& m_localTime;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
  ECodePage m_codePage;
  SMediaMakers m_makers;
};
