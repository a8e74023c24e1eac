#include "selection/DropIntake.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>

#include "page/PageFilesMarker.h"
#include "page/PathTools.h"
#include "platform/MessageBox.h"
#include "platform/SystemReason.h"
#include "selection/ExtensionFilter.h"

namespace {

// Folders held open at once. A deeper chain closes the ones nearest the top,
// which the scan needs last, and opens them again by name when it gets back
// to them; so depth costs no more descriptors than this.
constexpr size_t kMaxOpenFolders = 64;

unsigned char Folded(char byte) {
  const unsigned char value = static_cast<unsigned char>(byte);
  return value >= 'a' && value <= 'z' ? static_cast<unsigned char>(value - ('a' - 'A')) : value;
}

// The first sixteen bytes of a name, folded, as two numbers that compare in
// the names' order; bytes past the end are 0, which no name holds, so a
// shorter name comes first as it should. Names that the key cannot tell
// apart are compared whole.
struct SSortKey {
  quint64 m_high;
  quint64 m_low;
  quint32 m_index;
};

SSortKey SortKeyOf(const QByteArray& name, quint32 index) {
  SSortKey key = {0, 0, index};
  const qsizetype length = std::min<qsizetype>(name.size(), 16);
  for (qsizetype i = 0; i < length; ++i) {
    quint64& part = i < 8 ? key.m_high : key.m_low;
    part |= static_cast<quint64>(Folded(name.at(i))) << (8 * (7 - i % 8));
  }
  return key;
}

// Sorting the keys instead of the names themselves: a sort compares each
// name some log2(n) times, and folding the bytes in every compare made the
// sort half of the scan's own work.
void SortByName(std::vector<SFolderEntry>* entries) {
  std::vector<SSortKey> keys;
  keys.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) keys.push_back(SortKeyOf((*entries)[i].m_name, static_cast<quint32>(i)));
  std::sort(keys.begin(), keys.end(), [entries](const SSortKey& a, const SSortKey& b) {
    if (a.m_high != b.m_high) return a.m_high < b.m_high;
    if (a.m_low != b.m_low) return a.m_low < b.m_low;
    return ComesBefore((*entries)[a.m_index].m_name, (*entries)[b.m_index].m_name);
  });
  std::vector<SFolderEntry> sorted;
  sorted.reserve(entries->size());
  for (const SSortKey& key : keys) sorted.push_back(std::move((*entries)[key.m_index]));
  entries->swap(sorted);
}

}  // namespace

bool ComesBefore(const QByteArray& a, const QByteArray& b) {
  const qsizetype common = std::min(a.size(), b.size());
  const char* left = a.constData();
  const char* right = b.constData();
  for (qsizetype i = 0; i < common; ++i) {
    if (left[i] == right[i]) continue;
    const unsigned char l = Folded(left[i]);
    const unsigned char r = Folded(right[i]);
    if (l != r) return l < r;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return memcmp(a.constData(), b.constData(), static_cast<size_t>(common)) < 0;
}

struct CDropIntake::SLevel {
  QByteArray m_name;  // in the folder above; empty for the dropped folder
  SFolderId m_id;
  CFolderReadAhead::Key m_key;        // its place in the walk
  std::unique_ptr<IFolder> m_folder;  // null while closed
  std::vector<SFolderEntry> m_entries;
  size_t m_next = 0;
  qsizetype m_pathLength = 0;  // of the folder's own path, at the start of m_path
};

CDropIntake::CDropIntake(IFileSystem& fileSystem, const CExtensionFilter& filter, int bFile_SubAll,
                         FolderNotRead notRead, FolderEntered entered)
    : m_fileSystem(fileSystem),
      m_filter(filter),
      m_bFile_SubAll(bFile_SubAll),
      m_notRead(std::move(notRead)),
      m_toldEntered(std::move(entered)) {}

CDropIntake::~CDropIntake() = default;

void CDropIntake::TakePaths(const CFileList& droppedPaths, CFileList* fileList) {
  const CPathTools tools;
  for (size_t i = 0; i < droppedPaths.size(); ++i) {
    const QByteArray path = droppedPaths.Shared(i);
    if (m_fileSystem.IsFolder(path, nullptr)) {
      const size_t first = fileList->size();
      Scan(path, fileList);
      fileList->MarkFolder(first, path.size());
    } else if (m_filter.AcceptsExtension(tools.ExtensionOf(path)) == 1) {
      // A path that vanished is judged by its name, like a file.
      fileList->Append(path);
    }
  }
}

// A page's companion folder holds its thumbnails and copies; taken in, they
// would be listed as files of their own on the next page.
bool CDropIntake::IsPageFiles(const QByteArray& folder) const {
  SFileStatus status;
  return m_fileSystem.GetStatus(folder + '/' + kPageFilesMarker, &status);
}

void CDropIntake::Scan(const QByteArray& dropped, CFileList* fileList) {
  // A copy of its own: `dropped` may share the bytes of a list, and the
  // folder is told to the one who hears of folders not read, who may keep
  // it, as are the scan's paths made from it.
  const QByteArray folder(dropped.constData(), dropped.size());
  if (IsPageFiles(folder)) return;
  // Each dropped folder is a scan of its own: dropped twice, it is listed twice.
  m_entered.clear();
  QString reason;
  std::unique_ptr<IFolder> top = m_fileSystem.OpenFolder(folder, &reason);
  if (!top) {
    Report(folder, reason);
    return;
  }
  m_path = folder;
  SFolderRead topRead;
  ReadAhead().ReadHere(*top, &topRead);
  // Each dropped folder's walk comes after the one before, so what was read
  // ahead for that one is forgotten as this one goes.
  CFolderReadAhead::Key key = {m_scans++};
  ReadAhead().Expect(key, m_path, topRead.m_entries);
  Enter(std::move(top), QByteArray(), std::move(key), std::move(topRead));
  while (!m_levels.empty()) {
    const size_t depth = m_levels.size() - 1;
    SLevel& level = m_levels.back();
    if (level.m_next == level.m_entries.size()) {
      if (level.m_folder) {
        // Back up one level: a folder above that was closed for depth and
        // still has entries to go is found again from here, in one step.
        if (depth > 0 && !m_levels[depth - 1].m_folder &&
            m_levels[depth - 1].m_next < m_levels[depth - 1].m_entries.size()) {
          std::unique_ptr<IFolder> above = level.m_folder->OpenSubfolder("..", &reason);
          if (above && above->Id() == m_levels[depth - 1].m_id) {
            m_closedBelow = std::min(m_closedBelow, depth - 1);
            Hold(depth - 1, std::move(above));
          }
        }
      }
      if (level.m_folder) --m_openFolders;
      m_levels.pop_back();
      m_closedBelow = std::min(m_closedBelow, std::max<size_t>(m_levels.size(), 1));
      continue;
    }
    const size_t index = level.m_next++;
    const SFolderEntry& entry = level.m_entries[index];
    // The separator goes in even after one the folder path already ends in.
    m_path.truncate(level.m_pathLength);
    m_path.append('/').append(entry.m_name);
    const bool bAccepted = m_filter.AcceptsExtension(CPathTools::ExtensionIn(m_path)) == 1;
    auto list = [&] {
      if (bAccepted) fileList->Append(m_path);
    };
    if (!entry.m_bFolder || m_bFile_SubAll != 1) {
      if (!(entry.m_bFolder && bAccepted && IsPageFiles(m_path))) list();
      continue;
    }
    const QByteArray name = entry.m_name;
    CFolderReadAhead::Key key = level.m_key;
    key.push_back(static_cast<quint32>(index));
    IFolder* parent = FolderAt(depth, &reason);
    std::unique_ptr<IFolder> subfolder = parent ? parent->OpenSubfolder(name, &reason) : nullptr;
    if (!subfolder) {
      // Unread, it cannot be told from the marker it may hold.
      if (!IsPageFiles(m_path)) list();
      Report(m_path, reason);
      continue;
    }
    // The listing tells whether the folder is a page's own, so the marker
    // needs no look of its own.
    SFolderRead read;
    if (!ReadAhead().Take(key, &read) || !read.m_bOpened || !(read.m_id == subfolder->Id())) {
      read = SFolderRead();
      ReadAhead().ReadHere(*subfolder, &read);
      ReadAhead().Expect(key, m_path, read.m_entries);
    }
    if (read.m_bPageFiles) continue;
    list();
    // A folder met again, through a link, was listed the first time.
    if (m_entered.count(subfolder->Id()) != 0) continue;
    Enter(std::move(subfolder), name, std::move(key), std::move(read));
  }
  m_path.clear();
  m_entered.clear();
  m_closedBelow = 1;
}

void CDropIntake::Enter(std::unique_ptr<IFolder> folder, const QByteArray& name, CFolderReadAhead::Key key,
                        SFolderRead read) {
  SLevel level;
  level.m_name = name;
  level.m_id = folder->Id();
  level.m_key = std::move(key);
  level.m_pathLength = m_path.size();
  if (!read.m_bComplete) Report(m_path, read.m_reason);
  level.m_entries = std::move(read.m_entries);
  m_entered.insert(level.m_id);
  if (m_toldEntered) m_toldEntered(m_path, level.m_id);
  m_levels.push_back(std::move(level));
  Hold(m_levels.size() - 1, std::move(folder));
}

CFolderReadAhead& CDropIntake::ReadAhead() {
  if (!m_readAhead) {
    // Folders are read ahead only when subfolders are entered at all, and
    // only where the file system may be asked from several threads.
    const int workers = m_bFile_SubAll == 1 && m_fileSystem.IsThreadSafe()
                            ? std::min<int>(CFolderReadAhead::kMostWorkers, std::thread::hardware_concurrency())
                            : 0;
    m_readAhead = std::make_unique<CFolderReadAhead>(m_fileSystem, SortByName, QByteArray(kPageFilesMarker), workers);
  }
  return *m_readAhead;
}

IFolder* CDropIntake::FolderAt(size_t depth, QString* reason) {
  if (m_levels[depth].m_folder) return m_levels[depth].m_folder.get();
  // The dropped folder stays open, so some folder above is always at hand.
  size_t open = depth;
  while (!m_levels[open].m_folder) --open;
  for (size_t next = open + 1; next <= depth; ++next) {
    std::unique_ptr<IFolder> again = m_levels[next - 1].m_folder->OpenSubfolder(m_levels[next].m_name, reason);
    if (again && !(again->Id() == m_levels[next].m_id)) {
      // Something else took the name since: the folder read is gone.
      *reason = SystemReason(ENOENT);
      again.reset();
    }
    if (!again) return nullptr;
    m_closedBelow = std::min(m_closedBelow, next);
    Hold(next, std::move(again));
  }
  return m_levels[depth].m_folder.get();
}

void CDropIntake::Hold(size_t depth, std::unique_ptr<IFolder> folder) {
  m_levels[depth].m_folder = std::move(folder);
  ++m_openFolders;
  for (size_t i = m_closedBelow; m_openFolders > kMaxOpenFolders && i < m_levels.size(); ++i) {
    if (!m_levels[i].m_folder && i == m_closedBelow) ++m_closedBelow;
    if (i == depth || !m_levels[i].m_folder) continue;
    m_levels[i].m_folder.reset();
    --m_openFolders;
    if (i == m_closedBelow) m_closedBelow = i + 1;
  }
}

void CDropIntake::Report(const QByteArray& folder, const QString& reason) const {
  if (m_notRead) m_notRead(folder, reason);
}

EDropResult TakeDrop(const CFileList& droppedPaths, CExtensionFilter& filter, int bFile_SubAll, IFileSystem& fileSystem,
                     IMessageBox& messageBox, CFileList* fileList, const FolderNotRead& notRead,
                     const FolderEntered& entered) {
  const size_t listed = fileList->size();
  // Exceptions stay inside the core; the folders held open are closed on
  // the way out.
  try {
    if (filter.SplitExtensionTable(messageBox) == 0) return kDropAbandoned;
    CDropIntake intake(fileSystem, filter, bFile_SubAll, notRead, entered);
    intake.TakePaths(droppedPaths, fileList);
    return kDropTaken;
  } catch (const std::bad_alloc&) {
  }
  fileList->Truncate(listed);
  ShowWriteFailed(messageBox, QString::fromLatin1(kOutOfMemory));
  return kDropOutOfMemory;
}
