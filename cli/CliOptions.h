#pragma once

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <optional>
#include <vector>

#include "page/FileList.h"
#include "platform/CodePage.h"
#include "selection/MainChoices.h"

struct SPageSettings;

// The command line's options. Each one that is given replaces one stored
// choice; everything else keeps the value the windows would show.
class CCliOptions {
 public:
  enum class EOutcome { Run, ShowHelp, ShowVersion, BadUsage };

  CCliOptions();

  // `arguments` are the program's argv bytes, the program's name first.
  EOutcome Parse(const std::vector<QByteArray>& arguments);
  QString ErrorText() const { return m_errorText; }
  QString HelpText() const;

  void ApplyTo(SMainChoices* choices, SPageSettings* settings) const;

  // The dropped paths, in the order given, as the bytes given.
  const CFileList& Paths() const { return m_paths; }
  ECodePage CodePage() const { return m_codePage; }
  bool ListOnly() const { return m_bList; }
  bool OpenAfter() const { return m_bOpen; }
  bool Quiet() const { return m_bQuiet; }
  // True for "-o -": the page goes to standard output, its folder is the
  // current one, and no folder is made for it.
  bool PageOnStandardOutput() const { return m_bPageOnStandardOutput; }
  // What ends each entry --list prints.
  char ListSeparator() const { return m_bNull ? '\0' : '\n'; }
  bool NoConfig() const { return m_bNoConfig; }
  // Fail, instead of waiting, while another run uses the page's folder.
  bool NoWait() const { return m_bNoWait; }
  // Keep the page current; the rescan's interval, 0 when not given.
  bool Watch() const { return m_bWatch; }
  int WatchInterval() const { return m_nWatchInterval; }

 private:
  bool Fail(const QString& text);
  bool ReadPair(const QCommandLineOption& on, const QCommandLineOption& off, std::optional<int>* flag);
  bool ReadChoice(const QCommandLineOption& option, const QStringList& names, std::optional<int>* choice);
  bool ReadTypes();
  bool ReadThumbnailSize();
  bool ReadPerPage();
  bool ReadWatch();
  bool ReadPathLists();
  QByteArray ValueBytes(const QCommandLineOption& option) const;

  QCommandLineParser m_parser;
  QCommandLineOption m_output;
  QCommandLineOption m_title;
  QCommandLineOption m_links;
  QCommandLineOption m_names;
  QCommandLineOption m_size;
  QCommandLineOption m_noSize;
  QCommandLineOption m_created;
  QCommandLineOption m_noCreated;
  QCommandLineOption m_updated;
  QCommandLineOption m_noUpdated;
  QCommandLineOption m_taken;
  QCommandLineOption m_noTaken;
  QCommandLineOption m_dimensions;
  QCommandLineOption m_noDimensions;
  QCommandLineOption m_duration;
  QCommandLineOption m_noDuration;
  QCommandLineOption m_types;
  QCommandLineOption m_other;
  QCommandLineOption m_all;
  QCommandLineOption m_noAll;
  QCommandLineOption m_subfolders;
  QCommandLineOption m_noSubfolders;
  QCommandLineOption m_codePageOption;
  QCommandLineOption m_list;
  QCommandLineOption m_filesFrom;
  QCommandLineOption m_null;
  QCommandLineOption m_thumbnails;
  QCommandLineOption m_noThumbnails;
  QCommandLineOption m_thumbnailSize;
  QCommandLineOption m_players;
  QCommandLineOption m_noPlayers;
  QCommandLineOption m_viewer;
  QCommandLineOption m_noViewer;
  QCommandLineOption m_perPage;
  QCommandLineOption m_onePage;
  QCommandLineOption m_albums;
  QCommandLineOption m_noAlbums;
  QCommandLineOption m_noWait;
  QCommandLineOption m_noConfig;
  QCommandLineOption m_open;
  QCommandLineOption m_watch;
  QCommandLineOption m_watchInterval;
  QCommandLineOption m_optionsFile;
  QCommandLineOption m_quiet;
  QCommandLineOption m_help;
  QCommandLineOption m_version;

  QString m_errorText;
  std::optional<QString> m_sPath;
  std::optional<QString> m_sTitle;
  std::optional<int> m_nPath;
  std::optional<int> m_nFileName;
  std::optional<int> m_bSize;
  std::optional<int> m_bCreateDay;
  std::optional<int> m_bRenewalDay;
  std::optional<int> m_bTaken;
  std::optional<int> m_bDimensions;
  std::optional<int> m_bDuration;
  std::optional<int> m_bThumbnail;
  std::optional<int> m_nThumbnailSize;
  std::optional<int> m_bPlayer;
  std::optional<int> m_bViewer;
  std::optional<int> m_nPerPage;
  std::optional<int> m_bAlbums;
  std::vector<int SMainChoices::*> m_tickedTypes;
  bool m_bTypesGiven = false;
  std::optional<QString> m_sEx_other;
  std::optional<int> m_bEx_All;
  std::optional<int> m_bFile_SubAll;
  ECodePage m_codePage = ECodePage::Cp932;
  bool m_bList = false;
  bool m_bOpen = false;
  bool m_bQuiet = false;
  bool m_bPageOnStandardOutput = false;
  // The page goes where no folder can be made beside it.
  bool m_bNoFolderBeside = false;
  bool m_bNull = false;
  bool m_bNoConfig = false;
  bool m_bNoWait = false;
  bool m_bWatch = false;
  int m_nWatchInterval = 0;
  CFileList m_paths;
};
