#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

#include "platform/FileSystem.h"

// Forwards to another file system (the real one unless told otherwise) and
// records what the core asks of it: the length of every write call, every
// folder it tries to make, and how often it looks at paths. On cue it fails a
// chosen write or the commit, keeps folder creation to a record or fails it, reports a file status of
// the test's own choosing, or runs out of memory in chosen calls.
class CCountingFileSystem : public IFileSystem {
 public:
  static constexpr const char kInjectedFailure[] = "injected write failure";

  explicit CCountingFileSystem(IFileSystem& inner = SystemFileSystem()) : m_inner(inner) {}

  // The write call with this number, counted from 1 over all files, fails
  // without reaching the inner file system.
  void FailWriteAt(int writeNumber) { m_failWriteAt = writeNumber; }
  // Commit fails, as a sync that fails would, before it reaches the inner file.
  void FailCommit() { m_bFailCommit = true; }
  // Commit raises `signal` first, as a kill at the moment the page is to be
  // put in place would come.
  void RaiseAtCommit(int signal) { m_signalAtCommit = signal; }
  // Folder creation is recorded and reported as done, and nothing is made.
  void RecordFoldersOnly() { m_bForwardFolders = false; }
  // Making the folder at this path fails with the injected failure, before
  // it reaches the inner file system.
  void FailFolder(const QByteArray& path) { m_failFolder = path; }
  void SetStatus(const QByteArray& path, const SFileStatus& status) { m_statuses[path] = status; }
  // The calls that throw std::bad_alloc from then on, as an allocation that
  // fails inside them would.
  enum ECalls { kNoCalls = 0, kGetStatus = 1, kOpenFolder = 2, kOpenForReplace = 4 };
  void RunOutOfMemoryIn(int calls) { m_outOfMemoryIn = calls; }

  bool IsFolder(const QByteArray& path, SFolderId* id) override;
  std::unique_ptr<IFolder> OpenFolder(const QByteArray& path, QString* reason) override;
  bool GetStatus(const QByteArray& path, SFileStatus* status) override;
  bool MakeFolder(const QByteArray& path, QString* reason) override;
  std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) override;

  const std::vector<qint64>& WriteLengths() const { return m_writeLengths; }
  const std::vector<QByteArray>& FolderAttempts() const { return m_folderAttempts; }
  int PathQueries() const { return m_pathQueries; }
  int Commits() const { return m_commits; }

 private:
  class COutputFile;

  IFileSystem& m_inner;
  std::map<QByteArray, SFileStatus> m_statuses;
  std::vector<qint64> m_writeLengths;
  std::vector<QByteArray> m_folderAttempts;
  QByteArray m_failFolder;
  int m_failWriteAt = 0;
  int m_outOfMemoryIn = kNoCalls;
  int m_pathQueries = 0;
  int m_commits = 0;
  bool m_bForwardFolders = true;
  bool m_bFailCommit = false;
  int m_signalAtCommit = 0;
};
