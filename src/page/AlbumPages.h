#pragma once

#include <QByteArray>
#include <vector>

#include "page/AlbumTree.h"
#include "page/EntryMedia.h"
#include "page/FileList.h"
#include "page/PageSettings.h"

class CPageBuilder;
class IAlbumPageSet;

// Builds the pages of a file list laid out per folder: the first page's
// set with the entries dropped as files and a card for each dropped folder,
// then each folder's set with the way up to the first page, a card for each
// of its subfolders and its own entries, each cut into pages of `perPage`.
class CAlbumPages {
 public:
  // `media`, when not null, is what each entry of the list shows, by its
  // index; `perPage` 0 puts each set on one page.
  CAlbumPages(CPageBuilder& builder, const CFileList& fileList, const std::vector<SEntryMedia>* media,
              const SPageSettings& settings, int perPage);

  // False as CPageBuilder::BuildPages.
  bool Build(IAlbumPageSet& pages);

  const CAlbumTree& Tree() const { return m_tree; }

 private:
  class CDecor;

  // The set of `entries`, which stand in the site's order from `first` on.
  bool BuildSet(const std::vector<size_t>& entries, size_t first, const SPageSettings& settings,
                IAlbumPageSet& pages);

  CPageBuilder& m_builder;
  const CFileList& m_fileList;
  const std::vector<SEntryMedia>* m_pMedia;
  SPageSettings m_settings;
  int m_nPerPage;
  CAlbumTree m_tree;
  // Every entry in the order the sets show them, whose statuses are read
  // ahead over all the sets at once.
  CFileList m_ordered;
};
