#pragma once

#include <QByteArray>
#include <cstring>

#include "page/RelativeLinker.h"

// Entries of one folder usually follow one another, and their relative links
// share the folder's part, so it is computed once per run of them.
class CFolderLinkCache {
 public:
  explicit CFolderLinkCache(const QByteArray& savePath) : m_savePath(savePath) {}

  // The links from now on are made from the page at `savePath`.
  void SetPage(const QByteArray& savePath) {
    m_savePath = savePath;
    m_bValid = false;
  }

  // The relative link to `entry`, whose folder part ends at `nameStart`. The
  // result stays valid until the next call.
  const QByteArray& LinkFor(const QByteArray& entry, qsizetype nameStart) {
    if (!m_bValid || m_folder.size() != nameStart ||
        memcmp(m_folder.constData(), entry.constData(), static_cast<size_t>(nameStart)) != 0) {
      m_folder = entry.left(nameStart);
      m_folderLink = m_linker.RelativeLink(m_savePath, m_folder);
      m_bValid = true;
    }
    m_link.resize(0);
    m_link.append(m_folderLink);
    m_link.append(entry.constData() + nameStart, entry.size() - nameStart);
    return m_link;
  }

 private:
  const CRelativeLinker m_linker;
  QByteArray m_savePath;
  bool m_bValid = false;
  QByteArray m_folder;
  QByteArray m_folderLink;
  QByteArray m_link;
};
