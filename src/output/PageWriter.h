#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "page/PageSink.h"

class IFileSystem;
class IMessageBox;
class IOutputFile;
class IProgressFactory;
class IProgressWindow;

// Writes the page text in 1024-byte chunks under a progress window. The
// previous file at the path stays untouched until the whole text is written,
// and a cancel abandons the new page.
//
// The page may also go to the file while it is built: Open, then the
// builder's Take calls, then Finish with the rest of the text. The progress
// window then stands only for the rest, the sync and the rename.
class CPageWriter : public IPageSink {
 public:
  static constexpr int kChunkSize = 1024;
  // Chunks handed to the kernel in one call. The progress still moves, and
  // Cancel is still looked at, once per chunk.
  static constexpr int kGatherChunks = 1024;
  static_assert(kGatherChunks * kChunkSize == kTakeSize, "a take is one gathered write");
  enum EResult { kNotWritten = 0, kWritten = 1, kCancelled = 2 };

  CPageWriter(IFileSystem& fileSystem, IProgressFactory& progress, IMessageBox& messageBox);
  ~CPageWriter() override;

  // kWritten when the page is in place; kCancelled when the user cancelled
  // and the cancel message was shown; kNotWritten with the system's reason
  // when it could not be written, "out of memory" included. `bRegularFile`,
  // when given, says whether the page written is a regular file.
  EResult WritePage(QByteArray savePath, const QByteArray& text, QString* reason, bool* bRegularFile = nullptr);

  // Opens the file the page goes into. A pipe waits for its reader, and a
  // hung mount for ever, so the open runs on a thread of its own while
  // `window` (or, without one, a window opened only once the wait is long)
  // takes Cancel: that ends the wait with nothing written, after the cancel
  // message, and sets `bCancelled`. False with the system's reason when the
  // file cannot be opened.
  bool Open(const QByteArray& path, QString* reason, bool* bCancelled = nullptr, IProgressWindow* window = nullptr);
  // True when what is taken stays unseen until Finish puts the page in
  // place. A device, a pipe or a file rewritten in place shows every byte at
  // once, so its page is handed over whole, as the last step.
  bool TakesAhead() const;
  // Whether the file opened is a regular one, not a device or a pipe.
  bool IsRegularFile() const;
  bool Take(const char* data, qsizetype length) override;
  // True, with the system's reason, when a Take failed.
  bool TakeFailed(QString* reason) const;
  // Writes `rest`, what follows the bytes taken, and puts the page in place.
  // The same results as WritePage.
  EResult Finish(const QByteArray& rest, QString* reason, bool* bRegularFile = nullptr);

 private:
  EResult WriteRest(IProgressWindow& progress, const QByteArray& rest, QString* reason, bool* bRegularFile);

  IFileSystem& m_fileSystem;
  IProgressFactory& m_progress;
  IMessageBox& m_messageBox;
  std::unique_ptr<IOutputFile> m_file;
  qint64 m_taken = 0;
  bool m_bTakeFailed = false;
};
