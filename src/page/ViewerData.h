#pragma once

#include <QByteArray>
#include <QHash>
#include <memory>
#include <vector>

#include "page/EntryFacts.h"
#include "platform/CodePage.h"

class ILocalTime;
struct SPageSettings;

// The data file of the page's viewer: a script that assigns the facts of
// every entry of every page of one set to the global PemtarViewerData, since
// a page opened from the disk may load a script but may not fetch a file.
//
// Every link in it is taken from the companion folder, where the file
// lives, so one file serves pages in any folder. Names and links are UTF-8
// whatever the page's code page; a name that is not valid UTF-8 keeps its
// bytes in its link as %XX.
class CViewerData : public IEntryFacts {
 public:
  // `dataPath` is the data file's full path. `perPage` is how many entries a
  // page holds, 0 for one page of all.
  CViewerData(const QByteArray& dataPath, const SPageSettings& settings, const ILocalTime& localTime,
              int perPage = 0);
  ~CViewerData() override;

  // The entries added from now on are on the page at `pagePath`, a full path.
  void StartPage(const QByteArray& pagePath);
  void AddEntry(const SEntryFacts& facts) override;

  size_t Count() const { return m_nEntries; }
  // The whole file.
  QByteArray Text() const;

  // The lines of a page's head that bring in the viewer: the page's code
  // page, the width for phones, the style sheet and the script, each linked
  // from `pagePath` as the page links its files, the script naming the data
  // file, which lies beside it. Full paths. The script also names the
  // orders by facts that the settings give the data, so its menu offers them
  // before the data is in.
  static QByteArray HeadLines(ECodePage codePage, const QByteArray& pagePath, bool bAbsolute,
                              const QByteArray& styleSheet, const QByteArray& dataFile, const QByteArray& script,
                              const SPageSettings& settings);

 private:
  int FolderIndex(const QByteArray& path, qsizetype nameStart);
  // The link from the data file to `path`, made fit for a script's string.
  void AppendLink(const QByteArray& path, QByteArray* out);
  // The link as a string of the data.
  void AppendLinkString(const QByteArray& path, QByteArray* out);
  static void AppendSizeEnd(const SEntryMedia& media, QByteArray* out);
  int DayIndex(qint64 seconds);

  struct SDay {
    qint64 m_start;  // the first quarter hour of it that an entry falls in
    QByteArray m_text;
  };

  QByteArray m_dataPath;
  const ILocalTime& m_localTime;
  bool m_bAbsolute;
  bool m_bFullPath;
  int m_nFileName, m_bSize, m_bCreateDay, m_bRenewalDay, m_nPerPage;
  int m_bTaken, m_bDimensions, m_bDuration;
  bool m_bAlbums;  // the set has a page per folder
  std::unique_ptr<CPageEncoder> m_encoder;  // UTF-8

  QByteArray m_pages;  // the pages' table, as it goes into the file
  QByteArray m_folders;
  QByteArray m_folderPaths;
  QByteArray m_entries;
  size_t m_nEntries = 0;
  int m_nPages = 0;
  int m_nFolders = 0;
  QHash<QByteArray, int> m_folderIndexes;
  QByteArray m_lastFolder;
  int m_nLastFolder = -1;
  QByteArray m_lastFolderLink;
  std::vector<SDay> m_days;
  // Local midnight falls on a quarter hour in every time zone, so a quarter
  // hour lies in one day.
  QHash<qint64, int> m_dayOfQuarter;
  QByteArray m_scratch;
};
