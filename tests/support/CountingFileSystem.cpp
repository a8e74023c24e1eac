/*
 * Where a call is recorded, that comes before its cue is checked, so calls that fail on cue are in
 * the records too. OpenForReplace hands out a COutputFile around the inner file, which enters its
 * writes and commits in the owner's records, so the counts run over all files opened. Nothing here
 * is locked, so one instance must not be used by several threads at once.
 */
#include "CountingFileSystem.h"

#include <signal.h>

#include <new>

// Keeps a reference to its owner, which must outlive it.
class CCountingFileSystem::COutputFile : public IOutputFile {
 public:
  COutputFile(CCountingFileSystem& owner, std::unique_ptr<IOutputFile> inner)
      : m_owner(owner), m_inner(std::move(inner)) {}

  bool Write(const char* data, qint64 length) override {
    m_owner.m_writeLengths.push_back(length);
    // The length is already in, so the first write compares as 1 and the default of 0 never
    // matches.
    if (static_cast<int>(m_owner.m_writeLengths.size()) == m_owner.m_failWriteAt) {
      m_bInjectedFailure = true;
      return false;
    }
    return m_inner->Write(data, length);
  }
  bool Commit() override {
    ++m_owner.m_commits;
    // If the signal is caught or ignored, raise returns and the commit goes on.
    if (m_owner.m_signalAtCommit != 0) ::raise(m_owner.m_signalAtCommit);
    if (m_owner.m_bFailCommit) {
      m_bInjectedFailure = true;
      return false;
    }
    return m_inner->Commit();
  }
  bool IsRegularFile() const override { return m_inner->IsRegularFile(); }
  bool IsUnseenUntilCommit() const override { return m_inner->IsUnseenUntilCommit(); }
  QString ErrorText() const override {
    // The inner file never saw the failed call, so it cannot explain it.
    return m_bInjectedFailure ? QString::fromLatin1(kInjectedFailure) : m_inner->ErrorText();
  }

 private:
  CCountingFileSystem& m_owner;
  std::unique_ptr<IOutputFile> m_inner;
  bool m_bInjectedFailure = false;
};

bool CCountingFileSystem::IsFolder(const QByteArray& path, SFolderId* id) {
  ++m_pathQueries;
  return m_inner.IsFolder(path, id);
}

std::unique_ptr<IFolder> CCountingFileSystem::OpenFolder(const QByteArray& path, QString* reason) {
  ++m_pathQueries;
  // The cues are bits: kGetStatus | kOpenFolder, 3, fails both calls.
  if (m_outOfMemoryIn & kOpenFolder) throw std::bad_alloc();
  return m_inner.OpenFolder(path, reason);
}

bool CCountingFileSystem::GetStatus(const QByteArray& path, SFileStatus* status) {
  ++m_pathQueries;
  if (m_outOfMemoryIn & kGetStatus) throw std::bad_alloc();
  const auto found = m_statuses.find(path);
  if (found == m_statuses.end()) return m_inner.GetStatus(path, status);
  *status = found->second;
  return true;
}

bool CCountingFileSystem::MakeFolder(const QByteArray& path, QString* reason) {
  m_folderAttempts.push_back(path);
  // Null means no folder is to fail. QByteArray compares null and empty as equal, so without this
  // test an empty path would match.
  if (!m_failFolder.isNull() && path == m_failFolder) {
    if (reason) *reason = QString::fromLatin1(kInjectedFailure);
    return false;
  }
  return m_bForwardFolders ? m_inner.MakeFolder(path, reason) : true;
}

std::unique_ptr<IOutputFile> CCountingFileSystem::OpenForReplace(const QByteArray& path, QString* reason) {
  if (m_outOfMemoryIn & kOpenForReplace) throw std::bad_alloc();
  std::unique_ptr<IOutputFile> inner = m_inner.OpenForReplace(path, reason);
  if (!inner) return nullptr;
  return std::make_unique<COutputFile>(*this, std::move(inner));
}
