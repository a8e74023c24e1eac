#pragma once

#include <QByteArray>
#include <QString>

#include "platform/FileSystem.h"

// The file system `inner`, except that with `bPageOnStandardOutput` the page
// at `savePath` is written into standard output, and no folder along its
// path is made. Every other file, and every read, goes to `inner`.
// `outputFd` is the standard output.
class CStandardOutputFileSystem : public IFileSystem {
 public:
  CStandardOutputFileSystem(IFileSystem& inner, bool bPageOnStandardOutput, const QString& savePath, int outputFd);

  bool IsFolder(const QByteArray& path, SFolderId* id) override;
  std::unique_ptr<IFolder> OpenFolder(const QByteArray& path, QString* reason) override;
  bool GetStatus(const QByteArray& path, SFileStatus* status) override;
  bool MakeFolder(const QByteArray& path, QString* reason) override;
  std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) override;

 private:
  IFileSystem& m_inner;
  QByteArray m_pagePath;  // full, as the page job makes it; empty when off
  int m_outputFd;
};
