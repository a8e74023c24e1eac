#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/ReplacementFile.h"

namespace {

bool ReadStatus(int folder, const char* path, SFileStatus* status) {
  struct statx result;
  if (statx(folder, path, 0, STATX_SIZE | STATX_MTIME | STATX_BTIME, &result) != 0) return false;
  status->m_size = static_cast<qint64>(result.stx_size);
  status->m_mtime = result.stx_mtime.tv_sec;
  status->m_ctime = (result.stx_mask & STATX_BTIME) ? result.stx_btime.tv_sec : result.stx_mtime.tv_sec;
  return true;
}

// Looks each name up from its folder, held open while the names of one
// folder follow each other, instead of walking the whole path every time.
class CFolderStatusReader : public IStatusReader {
 public:
  ~CFolderStatusReader() override {
    if (m_folderFd >= 0) close(m_folderFd);
  }

  bool GetStatus(const QByteArray& path, SFileStatus* status) override {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || slash + 1 == path.size()) return ReadStatus(AT_FDCWD, path.constData(), status);
    if (m_folderFd < 0 || m_folder.size() != slash || memcmp(m_folder.constData(), path.constData(), slash) != 0) {
      if (m_folderFd >= 0) close(m_folderFd);
      m_folder = path.left(slash);
      m_folderFd = open(m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A folder that cannot be opened is looked up the long way, for the
    // same answer the whole path gives.
    if (m_folderFd < 0) return ReadStatus(AT_FDCWD, path.constData(), status);
    return ReadStatus(m_folderFd, path.constData() + slash + 1, status);
  }

 private:
  QByteArray m_folder;
  int m_folderFd = -1;
};

class CPosixFileSystem : public IFileSystem {
 public:
  bool IsFolder(const QByteArray& path, SFolderId* id) override {
    struct stat status;
    if (stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    if (id) *id = {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino)};
    return true;
  }

  bool ListFolder(const QByteArray& path, std::vector<SFolderEntry>* entries) override {
    DIR* folder = opendir(path.constData());
    if (!folder) return false;
    // The whole folder is read before the caller descends, so a deep tree
    // holds one open folder at a time.
    while (const dirent* entry = readdir(folder)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      SFolderEntry item;
      item.m_name = QByteArray(name);
      if (entry->d_type == DT_DIR) {
        item.m_bFolder = true;
      } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat status;
        item.m_bFolder = fstatat(dirfd(folder), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
      }
      entries->push_back(std::move(item));
    }
    closedir(folder);
    return true;
  }

  bool GetStatus(const QByteArray& path, SFileStatus* status) override {
    return ReadStatus(AT_FDCWD, path.constData(), status);
  }

  std::unique_ptr<IStatusReader> OpenStatusReader() override { return std::make_unique<CFolderStatusReader>(); }

  bool IsThreadSafe() const override { return true; }

  bool MakeFolder(const QByteArray& path) override { return mkdir(path.constData(), 0777) == 0; }

  std::unique_ptr<IOutputFile> OpenForReplace(const QByteArray& path, QString* reason) override {
    return CReplacementFile::Open(path, reason);
  }
};

}  // namespace

namespace {

class CForwardingStatusReader : public IStatusReader {
 public:
  explicit CForwardingStatusReader(IFileSystem& fileSystem) : m_fileSystem(fileSystem) {}
  bool GetStatus(const QByteArray& path, SFileStatus* status) override { return m_fileSystem.GetStatus(path, status); }

 private:
  IFileSystem& m_fileSystem;
};

}  // namespace

std::unique_ptr<IStatusReader> IFileSystem::OpenStatusReader() {
  return std::make_unique<CForwardingStatusReader>(*this);
}

IFileSystem& SystemFileSystem() {
  static CPosixFileSystem fileSystem;
  return fileSystem;
}
