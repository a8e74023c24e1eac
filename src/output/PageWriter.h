#pragma once

#include <QByteArray>
#include <QString>

class IFileSystem;
class IMessageBox;
class IProgressFactory;

// Writes the page text in 1024-byte chunks under a progress window. The
// previous file at the path stays untouched until the whole text is written,
// and a cancel abandons the new page.
class CPageWriter {
 public:
  static constexpr int kChunkSize = 1024;
  enum EResult { kNotWritten = 0, kWritten = 1, kCancelled = 2 };

  CPageWriter(IFileSystem& fileSystem, IProgressFactory& progress, IMessageBox& messageBox);

  // kWritten when the page is in place; kCancelled when the user cancelled
  // and the cancel message was shown; kNotWritten with the system's reason
  // when it could not be written, "out of memory" included. `bRegularFile`,
  // when given, says whether the page written is a regular file.
  int WritePage(QByteArray m_sPath, const QByteArray& text, QString* reason, bool* bRegularFile = nullptr);

 private:
  int WriteInChunks(const QByteArray& m_sPath, const QByteArray& text, QString* reason, bool* bRegularFile);

  IFileSystem& m_fileSystem;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
};
