#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

class CPageEncoder;
class IPageSet;

// The links between the pages of a set, written at the top and the bottom
// of each page as plain links, so they work without scripts.
class CPageNavigation {
 public:
  // The page numbers shown on page `current` of `count`, both from 1: the
  // first, the last and the current page's neighbours, with 0 for a run
  // left out. A run of one is shown, as its gap would take the same room.
  static std::vector<int> ShownNumbers(int current, int count);
  // The count with its thousands grouped: 200,000.
  static QByteArray Grouped(qint64 number);

  // The navigation of page `index` (from 0) of `count`, which holds the
  // entries `first` to `last` (from 1) of `total`. Links are made from the
  // page's own path, by its full path with `bAbsolute`.
  static void Append(const IPageSet& pages, int index, int count, qint64 first, qint64 last, qint64 total,
                     bool bAbsolute, CPageEncoder& encoder, QByteArray* page);
};
