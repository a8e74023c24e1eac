#pragma once

#include <QByteArray>
#include <vector>

#include "platform/CodePage.h"

class IEntryMedia;
class IFileSystem;
class ILocalTime;
class IMessageBox;
class IProgressFactory;

enum class EFileKind { Image, Sound, Video, Other };

// Builds the page text from the file list, in the page's code page.
class CPageBuilder {
 public:
  CPageBuilder(IFileSystem& fileSystem, const ILocalTime& localTime, IProgressFactory& progress,
               IMessageBox& messageBox, ECodePage codePage);

  // Has the page show what `media` made in place of the entries' own files,
  // made at the start of each build. Null, the default, makes nothing.
  void UseMedia(IEntryMedia* media) { m_pMedia = media; }

  // The paths and the title are UTF-8 bytes. Always returns a whole page, head
  // and foot included, also after a cancel; an empty text only when the media
  // failed, and then no page may be written.
  QByteArray BuildPage(const std::vector<QByteArray>& fileList, QByteArray m_sPath, QByteArray m_sTitle,
                       int m_nPath, int m_nFileName, int m_bSize, int m_bCreateDay, int m_bRenewalDay);

  static EFileKind KindOf(const QByteArray& lowerExtension);

 private:
  IFileSystem& m_fileSystem;
  const ILocalTime& m_localTime;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
  ECodePage m_codePage;
  IEntryMedia* m_pMedia = nullptr;
};
