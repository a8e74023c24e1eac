#include "page/RelativeLinker.h"

#include <cstring>

#include "page/PathTools.h"

QByteArray CRelativeLinker::RelativeLink(QByteArray savePath, QByteArray target) const {
  const CPathTools tools;
  const QByteArray pageFolder = tools.FolderOf(savePath);
  const QByteArray targetFolder = tools.FolderOf(target);
  const QByteArray targetName = tools.FileNameOf(target);

  // The two folders are walked side by side, one component at a time, so a
  // long path costs time in its length, not in its length times its depth.
  // Each folder text ends in its last separator, so every component of it
  // ends in one.
  qsizetype page = 0;
  qsizetype other = 0;
  while (true) {
    const qsizetype pageEnd = pageFolder.indexOf('/', page);
    const qsizetype otherEnd = targetFolder.indexOf('/', other);
    if (pageEnd < 0 || otherEnd < 0 || pageEnd - page != otherEnd - other ||
        memcmp(pageFolder.constData() + page, targetFolder.constData() + other, static_cast<size_t>(pageEnd - page)) !=
            0) {
      break;
    }
    page = pageEnd + 1;
    other = otherEnd + 1;
  }

  QByteArray link;
  const int steps = tools.CountSeparators(pageFolder.mid(page));
  link.reserve(3 * steps + (targetFolder.size() - other) + targetName.size());
  for (int step = 0; step < steps; ++step) link.append("../");
  // What is left of the target folder is its remaining components, each
  // with its "/".
  link.append(targetFolder.constData() + other, targetFolder.size() - other);
  link.append(targetName);
  return link;
}
