#include "page/AlbumTree.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <unordered_set>

#include "page/PageNavigation.h"
#include "selection/DropIntake.h"

namespace {

// Hex digits of a page's name: 80 bits, so a tree of millions of folders is
// far from a clash, which is still checked. The companion folder knows the
// names by the same count.
constexpr qsizetype kKeyDigits = 20;

QByteArray KeyOf(const QByteArray& identity, int attempt) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(identity);
  if (attempt > 0) hash.addData(QByteArray::number(attempt));
  return hash.result().toHex().left(kKeyDigits);
}

// The last part of a dropped folder's path, which may end in slashes or be
// the root itself.
QByteArray LastPartOf(const QByteArray& path) {
  qsizetype end = path.size();
  while (end > 1 && path.at(end - 1) == '/') --end;
  const QByteArray trimmed = path.left(end);
  const qsizetype slash = trimmed.lastIndexOf('/');
  const QByteArray last = slash >= 0 && slash + 1 < trimmed.size() ? trimmed.mid(slash + 1) : trimmed;
  return last.isEmpty() ? path : last;
}

}  // namespace

CAlbumTree::CAlbumTree(const CFileList& fileList) {
  QHash<QByteArray, int> folders;  // the root, a NUL, the folder below it
  QHash<QByteArray, int> tops;
  size_t next = 0;
  for (const CFileList::SFolderSpan& span : fileList.FolderSpans()) {
    for (; next < span.m_first; ++next) m_loose.push_back(next);
    const QByteArray root = fileList.at(span.m_first).first(span.m_rootLength).toByteArray();
    int top = tops.value(root, -1);
    if (top < 0) {
      top = static_cast<int>(m_albums.size());
      SAlbum album;
      album.m_path = root;
      album.m_name = LastPartOf(root);
      m_albums.push_back(std::move(album));
      m_tops.push_back(top);
      tops.insert(root, top);
    }
    // The scan gives a folder's entries together, so the last folder found
    // is usually the one again.
    QByteArray lastFolder;
    int last = top;
    for (size_t i = span.m_first; i < span.m_end; ++i) {
      const QByteArrayView entry = fileList.at(i);
      const QByteArrayView below = entry.sliced(span.m_rootLength);
      const QByteArrayView folder = below.first(std::max<qsizetype>(below.lastIndexOf('/'), 0));
      if (folder != lastFolder) {
        lastFolder = folder.toByteArray();
        last = folder.isEmpty() ? top : Find(root, top, folder, &folders);
      }
      m_albums[static_cast<size_t>(last)].m_own.push_back(i);
      const size_t kind = static_cast<size_t>(KindOfPath(fileList.Shared(i)));
      bool bPicture = kind == static_cast<size_t>(EFileKind::Image);
      for (int at = last; at >= 0; at = m_albums[static_cast<size_t>(at)].m_parent) {
        SAlbum& album = m_albums[static_cast<size_t>(at)];
        ++album.m_counts[kind];
        // A folder above one with a picture has one already.
        if (bPicture && album.m_firstPicture < 0) album.m_firstPicture = static_cast<qint64>(i);
        else bPicture = false;
      }
    }
    next = span.m_end;
  }
  for (; next < fileList.size(); ++next) m_loose.push_back(next);

  std::unordered_set<QByteArray> keys;
  for (SAlbum& album : m_albums) {
    std::sort(album.m_children.begin(), album.m_children.end(), [this](int a, int b) {
      return ComesBefore(m_albums[static_cast<size_t>(a)].m_name, m_albums[static_cast<size_t>(b)].m_name);
    });
    // Made of the dropped folder and the folder's place below it, so a
    // folder keeps its page's name from run to run.
    const QByteArray identity = m_albums[static_cast<size_t>(TopOf(album))].m_path + '\0' + album.m_path;
    for (int attempt = 0;; ++attempt) {
      album.m_key = KeyOf(identity, attempt);
      if (keys.insert(album.m_key).second) break;
    }
  }
}

int CAlbumTree::TopOf(const SAlbum& album) const {
  const SAlbum* at = &album;
  while (at->m_parent >= 0) at = &m_albums[static_cast<size_t>(at->m_parent)];
  return static_cast<int>(at - m_albums.data());
}

int CAlbumTree::Find(const QByteArray& root, int top, QByteArrayView folder, QHash<QByteArray, int>* folders) {
  if (folder.isEmpty()) return top;
  QByteArray key = root;
  key.append('\0').append(folder);
  const auto found = folders->constFind(key);
  if (found != folders->constEnd()) return found.value();
  const qsizetype slash = folder.lastIndexOf('/');
  const int parent = Find(root, top, folder.first(std::max<qsizetype>(slash, 0)), folders);
  SAlbum album;
  album.m_path = root + folder.toByteArray();
  album.m_name = folder.sliced(slash + 1).toByteArray();
  album.m_parent = parent;
  album.m_depth = m_albums[static_cast<size_t>(parent)].m_depth + 1;
  const int index = static_cast<int>(m_albums.size());
  m_albums.push_back(std::move(album));
  m_albums[static_cast<size_t>(parent)].m_children.push_back(index);
  folders->insert(key, index);
  return index;
}

std::vector<int> CAlbumTree::Trail(int album) const {
  std::vector<int> trail;
  for (int at = album; at >= 0; at = m_albums[static_cast<size_t>(at)].m_parent) trail.push_back(at);
  std::reverse(trail.begin(), trail.end());
  return trail;
}

QByteArray CAlbumTree::CountsText(int album) const {
  static const char* const kLabels[] = {"写真 ", "音 ", "動画 ", "他 "};
  QByteArray text;
  const SAlbum& shown = m_albums[static_cast<size_t>(album)];
  for (size_t kind = 0; kind < shown.m_counts.size(); ++kind) {
    if (shown.m_counts[kind] == 0) continue;
    if (!text.isEmpty()) text.append("・");
    text.append(kLabels[kind]).append(CPageNavigation::Grouped(shown.m_counts[kind]));
  }
  return text;
}
