#include "page/FileList.h"

#include <algorithm>

CFileList::CFileList(std::initializer_list<QByteArrayView> paths) {
  for (QByteArrayView path : paths) Append(path);
}

CFileList::CFileList(const std::vector<QByteArray>& paths) {
  for (const QByteArray& path : paths) Append(path);
}

void CFileList::Append(QByteArrayView path) {
  Grow(path.size() + 1);
  m_starts.append(m_bytes.size());
  m_bytes.append(path.data(), path.size());
  m_bytes.append('\0');
}

// An append that outgrows a QByteArray allocates a new block and copies the
// old one into it, so for a moment both are in memory: at a million entries
// that was the run's peak. Room made ahead by Reserve goes through realloc
// instead, which moves a large block by remapping its pages, and what is
// reserved costs no memory until it is written.
void CFileList::Grow(qsizetype more) {
  const qsizetype needed = m_bytes.size() + more;
  if (needed > m_bytes.capacity()) m_bytes.reserve(std::max(needed, 2 * m_bytes.capacity()));
}

void CFileList::Append(const CFileList& other) {
  if (&other == this) {
    // The offsets are read while they grow.
    const CFileList copy = other;
    Append(copy);
    return;
  }
  const qsizetype base = m_bytes.size();
  const size_t before = size();
  for (SFolderSpan span : other.m_spans) {
    span.m_first += before;
    span.m_end += before;
    m_spans.push_back(span);
  }
  m_starts.reserve(m_starts.size() + other.m_starts.size());
  for (qsizetype start : other.m_starts) m_starts.append(base + start);
  Grow(other.m_bytes.size());
  m_bytes.append(other.m_bytes);
}

void CFileList::Reserve(size_t count, qsizetype bytes) {
  m_starts.reserve(m_starts.size() + static_cast<qsizetype>(count));
  m_bytes.reserve(m_bytes.size() + bytes + static_cast<qsizetype>(count));
}

void CFileList::Truncate(size_t count) {
  if (count >= size()) return;
  m_bytes.truncate(m_starts[static_cast<qsizetype>(count)]);
  m_starts.resize(static_cast<qsizetype>(count));
  while (!m_spans.empty() && m_spans.back().m_first >= count) m_spans.pop_back();
  if (!m_spans.empty()) m_spans.back().m_end = std::min(m_spans.back().m_end, count);
}

void CFileList::MarkFolder(size_t first, qsizetype rootLength) {
  if (first >= size()) return;
  m_spans.push_back({first, size(), rootLength});
}

void CFileList::Clear() {
  m_bytes.clear();
  m_starts.clear();
  m_spans.clear();
}
