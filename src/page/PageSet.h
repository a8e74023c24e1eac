#pragma once

#include <QByteArray>

class IPageSink;

// Where the pages of a set go when the entries are cut into pages of a
// number each: the first at the save path, the others beside it.
class IPageSet {
 public:
  struct SPageStart {
    QByteArray m_path;       // the page's full path, which its links are made from
    QByteArray m_headLines;  // as CPageBuilder::UseHeadLines takes them
    IPageSink* m_pSink = nullptr;  // takes the page's leading bytes; null keeps it whole
  };

  virtual ~IPageSet() = default;
  // The full path of page `index`, 0 the first, for the links between pages.
  virtual QByteArray PathOf(int index) const = 0;
  // Before page `index` is begun. False stops the build.
  virtual bool StartPage(int index, SPageStart* start) = 0;
  // Page `index` is complete: `rest` is what follows what its sink took.
  // False stops the build.
  virtual bool EndPage(int index, const QByteArray& rest) = 0;
};

// A site of sets: the first page's set, then one for each folder's page.
class IAlbumPageSet : public IPageSet {
 public:
  // The pages started from now on are those of the folder named by `key`;
  // an empty key is the first page's set, the one before any is chosen.
  virtual void SelectAlbum(const QByteArray& key) = 0;
  // The full path of the first page of the folder named by `key`, or with
  // an empty key of the first page.
  virtual QByteArray AlbumPath(const QByteArray& key) const = 0;
};
