#pragma once

#include <QByteArray>
#include <QString>
#include <set>
#include <utility>
#include <vector>

#include "page/NewFileFolder.h"
#include "page/PageSet.h"
#include "output/SameBytes.h"
#include "page/PageSink.h"

class CPageMedia;
class CPageWriter;
class CViewerFiles;

// The files of a set of pages while it is built: the first page goes into
// the writer opened at the save path, the others into the companion folder
// under hidden names, each put on the disk as it is complete. Nothing
// shows until Publish names the others, after which the writer's Finish
// puts the first in place; a set given up before that leaves no file and
// every page of the previous set as it was.
class CPageSetFiles : public IAlbumPageSet {
 public:
  // `writer` is open at `savePath`, the full path. `viewer` may be null.
  CPageSetFiles(const QByteArray& savePath, CPageWriter& writer, CPageMedia& media, CViewerFiles* viewer);
  ~CPageSetFiles() override;
  CPageSetFiles(const CPageSetFiles&) = delete;
  CPageSetFiles& operator=(const CPageSetFiles&) = delete;

  QByteArray PathOf(int index) const override;
  void SelectAlbum(const QByteArray& key) override { m_album = key; }
  QByteArray AlbumPath(const QByteArray& key) const override;
  bool StartPage(int index, SPageStart* start) override;
  bool EndPage(int index, const QByteArray& rest) override;

  // The names of the pages after the first, in the companion folder.
  std::set<QByteArray> Names() const;
  // The first page's text that the writer did not take while it was built.
  const QByteArray& FirstRest() const { return m_firstRest; }
  // Why a page could not be written, as one line; empty when none failed.
  QString Reason() const;
  // False, with the reason on one line, when something in the folder holds
  // a page's name: the set's names are new to the folder, so anything there
  // is another's, and it is found before the page's list changes and any
  // page is named.
  bool CanPublish(QString* reason) const;
  // Names the pages after the first; false with the reason on one line.
  bool Publish(QString* reason);

  // The set is built again under the names of the set standing, of
  // `generation`, and each page is held against the file of its name, the
  // first against the save path, in place of being written. The build
  // stops at the first page that differs.
  void HoldAgainst(qint64 generation);
  // After a build held against the standing set: true when every page was
  // there with the very bytes built. Names then gives the pages'.
  bool SameAsStanding() const { return m_bHolding && !m_held.Differs() && m_bHeldAll; }

 private:
  // Takes a page after the first into its file as it grows.
  class CFileSink : public IPageSink {
   public:
    int m_fd = -1;
    int m_error = 0;
    bool Take(const char* data, qsizetype length) override;
  };

  bool Fail(const QString& reason);
  // The name in the companion folder of page `index` of the chosen set.
  QByteArray NameOf(int index) const;
  // Whether page `index` of the chosen set is the first page, at the save path.
  bool IsFirst(int index) const { return index == 0 && m_album.isEmpty(); }

  QByteArray m_savePath;
  QByteArray m_folderPath;
  CPageWriter& m_writer;
  CPageMedia& m_media;
  CViewerFiles* m_pViewer;
  QByteArray m_firstRest;
  QByteArray m_album;  // the key of the folder whose pages are built; empty for the first page's
  // The pages after the first, sealed, with their names.
  std::vector<std::pair<SNewFile, QByteArray>> m_files;
  SNewFile m_open;  // the page being built, after the first
  QByteArray m_openName;
  CFileSink m_sink;
  QString m_reason;
  // This run's set's, once a page's name is first asked for.
  qint64 Generation() const;
  mutable qint64 m_generation = 0;
  bool m_bHolding = false;
  bool m_bHeldAll = true;  // every page built so far was found the same
  CSameBytes m_held;
  std::set<QByteArray> m_heldNames;
};
