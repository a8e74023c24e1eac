#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

// The paths of a file list, every one in a single buffer behind the one
// before, with the offset of each. A list of a million entries is then two
// blocks instead of a million, which is most of the scan's memory and all of
// the freeing at the end.
//
// A view of an entry, and a QByteArray from Shared(), points into the
// buffer: it is valid until the list is next changed (Append, Reserve,
// Truncate, Clear) or goes away. Whoever keeps an entry past that copies it
// with toByteArray(). Each entry is followed by a NUL in the buffer, so its
// bytes can go to a system call as they stand.
class CFileList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QByteArrayView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = QByteArrayView;

    const_iterator() = default;
    const_iterator(const CFileList* list, size_t index) : m_list(list), m_index(index) {}
    QByteArrayView operator*() const { return m_list->at(m_index); }
    const_iterator& operator++() {
      ++m_index;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++m_index;
      return before;
    }
    bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
    bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

   private:
    const CFileList* m_list = nullptr;
    size_t m_index = 0;
  };

  CFileList() = default;
  CFileList(std::initializer_list<QByteArrayView> paths);
  // Explicit, so that a copy of every path is never made unseen.
  explicit CFileList(const std::vector<QByteArray>& paths);

  size_t size() const { return static_cast<size_t>(m_starts.size()); }
  bool empty() const { return m_starts.isEmpty(); }
  QByteArrayView at(size_t index) const {
    const qsizetype start = m_starts[static_cast<qsizetype>(index)];
    return QByteArrayView(m_bytes.constData() + start, EndOf(index) - start);
  }
  QByteArrayView operator[](size_t index) const { return at(index); }
  // The entry as a QByteArray that shares the buffer, for the many calls
  // that take one; a copy of it shares the buffer too, so the rule above
  // holds for copies as well.
  QByteArray Shared(size_t index) const {
    const QByteArrayView entry = at(index);
    return QByteArray::fromRawData(entry.data(), entry.size());
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  void Append(QByteArrayView path);
  void Append(const CFileList& other);

  // The entries a dropped folder's scan gave: from `m_first` up to `m_end`,
  // each starting with the folder's path, `m_rootLength` bytes of it, and
  // every one past the spans dropped as a file. A page of a folder each is
  // laid out from them; the list itself is the same without them.
  struct SFolderSpan {
    size_t m_first = 0;
    size_t m_end = 0;
    qsizetype m_rootLength = 0;
  };
  // The entries from `first` to the end came from the scan of a folder
  // whose path is their first `rootLength` bytes; none, no span.
  void MarkFolder(size_t first, qsizetype rootLength);
  const std::vector<SFolderSpan>& FolderSpans() const { return m_spans; }
  // Room for `count` more entries of `bytes` in all.
  void Reserve(size_t count, qsizetype bytes);
  // Keeps the first `count` entries.
  void Truncate(size_t count);
  void Clear();

  bool operator==(const CFileList& other) const { return m_starts == other.m_starts && m_bytes == other.m_bytes; }
  bool operator!=(const CFileList& other) const { return !(*this == other); }

 private:
  void Grow(qsizetype more);
  qsizetype EndOf(size_t index) const {
    const qsizetype next = static_cast<qsizetype>(index) + 1;
    return (next < m_starts.size() ? m_starts[next] : m_bytes.size()) - 1;
  }

  QByteArray m_bytes;
  // QList rather than std::vector: it grows by realloc, which moves a large
  // block by remapping its pages instead of copying them.
  QList<qsizetype> m_starts;
  std::vector<SFolderSpan> m_spans;
};
