#pragma once

#include <QByteArray>
#include <QString>

class IFileSystem;
class IMessageBox;
class IProgressFactory;

// Writes the page text in 1024-byte chunks under a progress window. The
// previous file at the path stays untouched until the whole text is written.
class CPageWriter {
 public:
  static constexpr int kChunkSize = 1024;

  CPageWriter(IFileSystem& fileSystem, IProgressFactory& progress, IMessageBox& messageBox);

  // 1 when the page is in place (also after a cancel, with the chunks written
  // before it), 0 with the system's reason when it could not be written.
  int WritePage(QByteArray m_sPath, const QByteArray& text, QString* reason);

 private:
  IFileSystem& m_fileSystem;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
};
