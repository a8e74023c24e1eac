#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <set>

#include "page/PageSettings.h"
#include "page/ViewerData.h"
#include "platform/CodePage.h"

class CCompanionFolder;
class CPageMedia;
class ILocalTime;

// The viewer's files in a page's companion folder: the style sheet and the
// script, named after their content so a browser never keeps an old one and
// pages made by other versions keep theirs, and the data file of this run,
// under a name of its own each run, as the builder learns the entries only
// after the head naming it is written.
class CViewerFiles {
 public:
  // `savePath` is the page's full path.
  CViewerFiles(const QByteArray& savePath, const SPageSettings& settings, const ILocalTime& localTime,
               ECodePage codePage);

  // The lines of the head of the page at `pagePath` that bring the viewer in.
  QByteArray HeadLines(const QByteArray& pagePath) const;
  // Where the builder hands every entry.
  CViewerData& Data() { return *m_data; }

  // Starts the data anew, for a build again, under `dataName` in the
  // folder, or, empty, under a fresh name.
  void Restart(const QByteArray& dataName = QByteArray());
  // Of the names a page's list holds, the one its data file could have:
  // the script's own name left out. Empty when there is none.
  QByteArray DataNameIn(const std::set<QByteArray>& listed) const;
  // Whether the data file is in the prepared folder with the very text of
  // this data, and the style sheet and the script are there too; then
  // adds the three names to `used` as Write does, writing nothing.
  bool IsStanding(CCompanionFolder& folder, std::set<QByteArray>* used) const;

  // Puts the files that are missing into the prepared `folder` and adds the
  // names of all three to `used`. False with the reason on one line.
  bool Write(CCompanionFolder& folder, std::set<QByteArray>* used, QString* reason);
  // Prepares the media's folder, writes there and has the media keep the
  // names, so the page's list records them and the prune leaves them.
  bool WriteFor(CPageMedia& media, QString* reason);

  // The style sheet's and the script's text, as they go into the folder.
  static const QByteArray& StyleSheet();
  static const QByteArray& Script();

 private:
  QByteArray m_folderPath;
  QByteArray m_styleName, m_scriptName, m_dataName;
  bool m_bAbsolute;
  ECodePage m_codePage;
  SPageSettings m_settings;
  const ILocalTime& m_localTime;
  std::unique_ptr<CViewerData> m_data;
};
