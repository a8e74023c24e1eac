#pragma once

#include <QByteArray>

class CPageEncoder;

// What a page of a set shows besides its tables, such as the way to other
// pages of the site: the builder asks at the top and the bottom of every
// page of the set.
class IPageDecor {
 public:
  virtual ~IPageDecor() = default;
  // After the head and the links between the pages, before the tables of
  // page `index`, whose full path is `pagePath`.
  virtual void AppendTop(int index, const QByteArray& pagePath, CPageEncoder& encoder, QByteArray* page) = 0;
  // After the tables, before the links between the pages.
  virtual void AppendBottom(int index, const QByteArray& pagePath, CPageEncoder& encoder, QByteArray* page) = 0;
};
