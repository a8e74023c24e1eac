/*
 * Forwards calls to the wrapped file system, but the two that create something first check the
 * path against m_pagePath. The match is byte for byte, so callers must pass full paths spelled as
 * FullPathOf spells them. An empty m_pagePath turns both checks off.
 */
#include "StandardOutputFileSystem.h"

#include <QFile>

#include "StandardOutputFile.h"
#include "page/PathTools.h"

CStandardOutputFileSystem::CStandardOutputFileSystem(IFileSystem& inner, bool bPageOnStandardOutput,
                                                     const QString& savePath, int outputFd)
    : m_inner(inner),
      m_pagePath(bPageOnStandardOutput ? FullPathOf(QFile::encodeName(savePath)) : QByteArray()),
      m_outputFd(outputFd) {}

bool CStandardOutputFileSystem::IsFolder(const QByteArray& path, SFolderId* id) { return m_inner.IsFolder(path, id); }

std::unique_ptr<IFolder> CStandardOutputFileSystem::OpenFolder(const QByteArray& path, QString* reason) {
  return m_inner.OpenFolder(path, reason);
}

bool CStandardOutputFileSystem::GetStatus(const QByteArray& path, SFileStatus* status) {
  return m_inner.GetStatus(path, status);
}

// For the page /home/a/out.html, /home/a is skipped because a slash follows it there, while
// /home/a/o is a mere prefix and goes to the inner file system. Testing the size first keeps at()
// in range.
bool CStandardOutputFileSystem::MakeFolder(const QByteArray& path, QString* reason) {
  // The folders along the page's path are the current folder and those
  // above it; a page on standard output needs none of them made.
  if (path.size() < m_pagePath.size() && m_pagePath.startsWith(path) && m_pagePath.at(path.size()) == '/') {
    return true;
  }
  return m_inner.MakeFolder(path, reason);
}

std::unique_ptr<IOutputFile> CStandardOutputFileSystem::OpenForReplace(const QByteArray& path, QString* reason) {
  if (!m_pagePath.isEmpty() && path == m_pagePath) return std::make_unique<CStandardOutputFile>(m_outputFd);
  return m_inner.OpenForReplace(path, reason);
}
