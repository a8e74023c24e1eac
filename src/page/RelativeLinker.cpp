#include "page/RelativeLinker.h"

#include <algorithm>

#include "page/PathTools.h"

QByteArray CRelativeLinker::RelativeLink(QByteArray savePath, QByteArray target) const {
  const CPathTools tools;
  const QByteArray pageFolder = tools.FolderOf(savePath);
  const QByteArray targetFolder = tools.FolderOf(target);
  const QByteArray targetName = tools.FileNameOf(target);
  const int i = tools.CountSeparators(pageFolder);
  const int n = tools.CountSeparators(targetFolder);

  int j = 0;
  const int bound = std::min(i, n);
  while (j < bound && tools.PathComponent(j, pageFolder) == tools.PathComponent(j, targetFolder)) ++j;

  QByteArray link;
  for (int step = j; step < i; ++step) link.append("../");
  for (int k = j; k < n; ++k) {
    link.append(tools.PathComponent(k, targetFolder));
    link.append('/');
  }
  link.append(targetName);
  return link;
}
