#pragma once

#include <QByteArray>
#include <QHash>
#include <array>
#include <vector>

#include "page/FileKind.h"
#include "page/FileList.h"

// One folder of a dropped folder's tree that holds entries, or holds folders
// that do, as its page shows it.
struct SAlbum {
  QByteArray m_path;   // the folder's path as its entries begin with it
  QByteArray m_name;   // its own name; for a dropped folder, the last of its path
  QByteArray m_key;    // what its page's name is made of: hex digits, unique in the tree
  int m_parent = -1;   // -1 for a dropped folder
  int m_depth = 0;     // 0 for a dropped folder
  std::vector<int> m_children;  // in name order
  std::vector<size_t> m_own;    // its own entries, in the list's order
  // The entries of its whole tree by kind, EFileKind's order.
  std::array<qint64, 4> m_counts{};
  // The first picture of its whole tree in name order, an entry's index;
  // -1 for none.
  qint64 m_firstPicture = -1;
};

// The entries of a file list laid out as pages per folder: the entries
// dropped as files stay on the first page, which links each dropped folder;
// every entry of a dropped folder's scan is shown on the page of the folder
// that holds it. Every entry is on exactly one page.
class CAlbumTree {
 public:
  explicit CAlbumTree(const CFileList& fileList);

  const std::vector<size_t>& Loose() const { return m_loose; }
  const std::vector<int>& Tops() const { return m_tops; }
  const std::vector<SAlbum>& Albums() const { return m_albums; }
  // The folders from the dropped one down to `album`, that one last.
  std::vector<int> Trail(int album) const;
  // The counts of `album` as its card shows them: "写真 120・音 3", the
  // kinds with none left out.
  QByteArray CountsText(int album) const;

 private:
  // The album of `folder`, a path below the dropped folder `root` (album
  // `top`) starting with a slash, made with those above it when new.
  int Find(const QByteArray& root, int top, QByteArrayView folder, QHash<QByteArray, int>* folders);
  int TopOf(const SAlbum& album) const;

  std::vector<size_t> m_loose;
  std::vector<int> m_tops;
  std::vector<SAlbum> m_albums;
};
