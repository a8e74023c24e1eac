#include "RunCli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>

#include "CliOptions.h"
#include "ConsoleLine.h"
#include "ConsoleMessageBox.h"
#include "ConsoleOpener.h"
#include "ConsoleProgressFactory.h"
#include "FirstRunProfile.h"
#include "StandardOutputFileSystem.h"
#include "facts/WorkerFactsReader.h"
#include "output/PageJob.h"
#include "page/PageSettings.h"
#include "page/PathTools.h"
#include "platform/DescriptorIo.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Profile.h"
#include "platform/StatusReaderFactory.h"
#include "platform/StopSignals.h"
#include "platform/SystemReason.h"
#include "platform/SystemTexts.h"
#include "player/MediaPlayableMaker.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"
#include "thumbnail/WorkerThumbnailMaker.h"
#include "watch/FolderEvents.h"
#include "watch/PageWatch.h"
#include "watch/WatchLock.h"

#include <atomic>

namespace {

// Counts the sounds and videos read whose length their headers do not
// give, so the command line can say so once.
class CLengthWatch : public IFactsReader {
 public:
  explicit CLengthWatch(IFactsReader& reader) : m_reader(reader) {}
  EFactsRead ReadFacts(int source, EFileKind kind, SMediaFacts* facts, const std::atomic<bool>* cancel,
                       SMediaTags* tags, SFactsNote* note) override {
    const EFactsRead read = m_reader.ReadFacts(source, kind, facts, cancel, tags, note);
    if ((kind == EFileKind::Sound || kind == EFileKind::Video) && read != EFactsRead::Stopped && !facts->HasDuration())
      ++m_nUnread;
    return read;
  }
  int Unread() const { return m_nUnread.load(); }

 private:
  IFactsReader& m_reader;
  std::atomic<int> m_nUnread{0};
};

enum EExitStatus {
  kExitWritten = 0,
  kExitNotWritten = 1,
  kExitBadUsage = 2,
  kExitTooManyCommas = 3,
  kExitWrittenButFoldersUnread = 4,
  kExitWrittenButPlayersMissing = 4
};

// Left to the system at exit, which takes the whole process's memory back at
// once anyway. Each run's list stays reachable, so no leak checker counts it
// either.
CFileList& ListLeftToExit() {
  static auto& lists = *new std::vector<std::unique_ptr<CFileList>>;
  lists.push_back(std::make_unique<CFileList>());
  return *lists.back();
}

QByteArray Lines(const CFileList& entries, char separator) {
  // Room for all of it first: grown by appends, a large list's text would be
  // copied at every doubling, each time with the old copy still held.
  qsizetype size = 0;
  for (QByteArrayView entry : entries) size += entry.size() + 1;
  QByteArray text;
  text.reserve(size);
  for (QByteArrayView entry : entries) {
    text.append(entry);
    text += separator;
  }
  return text;
}

// One drop and its page, as often as a watch asks: the scan, then the job
// with fresh players, each time with the messages of a single run.
class CCliPage : public IWatchedPage {
 public:
  CCliPage(const CCliOptions& options, const SMainChoices& choices, const SPageSettings& settings,
           CConsoleLine& errorLine, IMessageBox& messageBox, CExtensionFilter& filter, const CPlayerTools& playerTools,
           int out)
      : m_options(options),
        m_choices(choices),
        m_settings(settings),
        m_errorLine(errorLine),
        m_messageBox(messageBox),
        m_filter(filter),
        m_playerTools(playerTools),
        m_out(out) {}

  // The status of the last list: 4 when some folder could not be read.
  int ListStatus() const { return m_bFolderUnread ? kExitWrittenButFoldersUnread : kExitWritten; }

  int List(const FolderEntered& entered, CFileList* fileList) override {
    m_bFolderUnread = false;
    const FolderNotRead notRead = [&](const QByteArray& folder, const QString& reason) {
      m_errorLine.PrintMessage(QFile::decodeName(folder) + QStringLiteral(": ") + reason);
      m_bFolderUnread = true;
    };
    switch (TakeDrop(m_options.Paths(), m_filter, m_choices.m_bFile_SubAll, SystemFileSystem(), m_messageBox,
                     fileList, notRead, entered)) {
      case kDropAbandoned:
        return kExitTooManyCommas;
      case kDropOutOfMemory:
        return kExitNotWritten;
      case kDropTaken:
        break;
    }
    return kExitWritten;
  }

  int Make(const CFileList& fileList, bool bFirst) override {
    // A watch's updates draw no bar: their lines say what they did.
    CConsoleProgressFactory progress(m_errorLine, bFirst && m_errorLine.IsTerminal() && !m_options.Quiet());
    CStandardOutputFileSystem fileSystem(SystemFileSystem(), m_options.PageOnStandardOutput(), m_settings.m_sPath,
                                         m_out);
    // The makers of one page: their workers end with it, so a watch keeps
    // no process waiting between updates.
    CMediaPlayableMaker players(m_playerTools);
    CWorkerThumbnailMaker thumbnails;
    CWorkerFactsReader factsWorkers;
    CLengthWatch facts(factsWorkers);
    SMediaMakers makers;
    if (m_settings.m_bThumbnail == 1) makers.m_pThumbnails = &thumbnails;
    if (m_settings.m_bPlayer == 1) makers.m_pPlayables = &players;
    if (m_settings.AnyFact()) makers.m_pFacts = &facts;
    CPageJob job(fileSystem, SystemLocalTime(), progress, m_messageBox, m_options.CodePage(), &SystemStatusReaders(),
                 makers);
    job.SetWaitForFolder(!m_options.NoWait());
    job.SetDoneToTheEnd(!m_options.Watch());
    const SPageJobResult written = job.Run(fileList, m_settings);
    if (!written.Written()) {
      return kExitNotWritten;
    }
    progress.ShowDone();
    // The page is in place whatever its folder kept.
    if (!job.PruneWarning().isEmpty()) {
      m_errorLine.PrintMessage(job.PruneWarning());
    }
    // A length the page leaves out is said once, with why, not once a file.
    if (m_settings.m_bDuration == 1 && facts.Unread() > 0) {
      const QString which = facts.Unread() == 1 ? QStringLiteral("1 sound or video does not say its length")
                                                : QStringLiteral("%1 sounds or videos do not say their length")
                                                      .arg(facts.Unread());
      m_errorLine.PrintMessage(QStringLiteral("lengths left out: %1 in headers the program reads (MP3, WAV, AIFF, FLAC, "
                                              "Ogg, MP4, QuickTime, Matroska, WebM, AVI, ASF, FLV, AAC, MPEG streams, "
                                              "MIDI)")
                                   .arg(which));
    }
    // The page stands, but without players the user asked for: said, never
    // silent, as for a folder that could not be read.
    const std::vector<QByteArray> unreached = players.SourcesUnreached();
    for (const QByteArray& source : unreached) {
      m_errorLine.PrintMessage(QStringLiteral("players missing: ") + QFile::decodeName(source) + QStringLiteral(": ") +
                               CMediaPlayableMaker::UnreachedReason());
    }
    if (!bFirst) return ListStatus();
    // A page written into a device or a pipe, such as /dev/stdout, has no
    // place to tell, and the line would land in the page itself.
    if (written.m_bRegularFile) {
      WriteAll(m_out, written.m_path + '\n');
    }
    if (m_options.OpenAfter()) {
      CConsoleOpener(m_errorLine).Open(written.m_path);
    }
    return unreached.empty() ? ListStatus() : kExitWrittenButPlayersMissing;
  }

  void SetBusy(bool bBusy) override { CStopSignals::DivertTo(bBusy ? -1 : m_stopWrite); }
  void Say(const QString& line) override { m_errorLine.PrintMessage(line); }

  void SetStopWrite(int fd) { m_stopWrite = fd; }

 private:
  const CCliOptions& m_options;
  const SMainChoices& m_choices;
  const SPageSettings& m_settings;
  CConsoleLine& m_errorLine;
  IMessageBox& m_messageBox;
  CExtensionFilter& m_filter;
  const CPlayerTools& m_playerTools;
  bool m_bFolderUnread = false;
  int m_out;
  int m_stopWrite = -1;
};

// Makes the page, then keeps it current until a stop signal: one run a page.
int WatchPage(const CCliOptions& options, const SMainChoices& choices, const SPageSettings& settings,
              const CExtensionFilter& filter, CCliPage& page, CConsoleLine& errorLine) {
  const QByteArray pagePath = QFile::encodeName(QDir::cleanPath(QFileInfo(settings.m_sPath).absoluteFilePath()));
  CWatchLock lock;
  QString whyNot;
  if (!lock.Take(pagePath, &whyNot)) {
    errorLine.PrintMessage(QFile::decodeName(pagePath) + QStringLiteral(": ") + whyNot + QStringLiteral("; this run ends."));
    return kExitNotWritten;
  }
  // Outside an update a stop signal is a byte in this pipe, which ends the
  // wait; the page then stands as the last update left it.
  int stop[2];
  if (pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    errorLine.PrintMessage(QStringLiteral("pipe: ") + SystemReason(errno));
    return kExitNotWritten;
  }
  page.SetStopWrite(stop[1]);
  SWatchSettings watchSettings;
  watchSettings.m_pagePath = pagePath;
  watchSettings.m_dropped = options.Paths();
  watchSettings.m_accepts = [&filter](const QByteArray& name) {
    return filter.AcceptsExtension(CPathTools::ExtensionIn(name)) == 1;
  };
  watchSettings.m_bSubfolders = choices.m_bFile_SubAll == 1;
  watchSettings.m_bIntervalAlways = options.WatchInterval() > 0;
  if (options.WatchInterval() > 0) watchSettings.m_nIntervalSeconds = options.WatchInterval();
  watchSettings.m_bQuiet = options.Quiet();
  const std::unique_ptr<IFolderEvents> events = OpenFolderEvents();
  CPageWatch watch(page, *events, SystemFileSystem(), std::move(watchSettings));
  const int status = watch.Run(stop[0]);
  CStopSignals::DivertTo(-1);
  if (status == kExitWritten && !options.Quiet()) {
    errorLine.PrintMessage(QStringLiteral("stopped watching: ") + QFile::decodeName(pagePath));
  }
  return status;
}

}  // namespace

int RunCli(const std::vector<QByteArray>& arguments, ICliConsole& console) {
  CConsoleLine errorLine(console.ErrorFd());
  const int out = console.OutputFd();
  CCliOptions options;
  switch (options.Parse(arguments)) {
    case CCliOptions::EOutcome::ShowHelp:
      WriteAll(out, options.HelpText().toUtf8());
      return kExitWritten;
    case CCliOptions::EOutcome::ShowVersion:
      WriteAll(out, (QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                     QLatin1Char('\n'))
                        .toUtf8());
      return kExitWritten;
    case CCliOptions::EOutcome::BadUsage:
      errorLine.PrintMessage(options.ErrorText());
      errorLine.PrintLine(
          QStringLiteral("Try '%1 --help' for more information.").arg(QCoreApplication::applicationName()));
      return kExitBadUsage;
    case CCliOptions::EOutcome::Run:
      break;
  }

  if (options.NoConfig()) {
    UseFirstRunProfile();
  }
  const CProfileStore profile;
  SMainChoices choices = LoadMainChoices(profile);
  SPageSettings settings = LoadPageSettings(profile);
  options.ApplyTo(&choices, &settings);

  // Players asked for, by the option or the stored choice, are refused
  // before anything is read or written when their tools are not here. Only
  // then are the tools looked for: no other run asks the maker anything.
  const bool bPlayers = settings.m_bPlayer == 1 && !options.ListOnly();
  const CPlayerTools playerTools = bPlayers ? CPlayerTools::FindInstalled() : CPlayerTools();
  if (bPlayers) {
    const QStringList missing = playerTools.MissingPackages();
    if (!missing.isEmpty()) {
      errorLine.PrintMessage(QStringLiteral("The players need the Debian packages %1, which are not installed: "
                                            "install them, or give --no-players.")
                                 .arg(missing.join(QLatin1Char(' '))));
      return kExitBadUsage;
    }
  }

  CConsoleMessageBox messageBox(errorLine);
  CExtensionFilter filter;
  filter.RefreshFilter(choices);
  // A window's drop names only what exists; a typed PATH may not, and a
  // page of it would only hold a dead link.
  bool bPathMissing = false;
  for (QByteArrayView path : options.Paths()) {
    struct stat status;
    if (stat(path.constData(), &status) != 0) {
      errorLine.PrintMessage(QFile::decodeName(path.toByteArray()) + QStringLiteral(": ") +
                             QString::fromLocal8Bit(strerror(errno)));
      bPathMissing = true;
    }
  }
  if (bPathMissing) return kExitBadUsage;

  CCliPage page(options, choices, settings, errorLine, messageBox, filter, playerTools, out);
  // The save path and the workers are looked at once the list is made, or
  // before the watch's first list.
  const auto canMake = [&] {
    if (settings.m_sPath.isEmpty()) {
      messageBox.Show(QString::fromUtf8(SystemTexts::kNoSavePath), QString::fromUtf8(SystemTexts::kCaptionError1),
                      EMessageButtons::Ok);
      return kExitBadUsage;
    }
    QString reason;
    if (settings.m_bThumbnail == 1 && !CWorkerThumbnailMaker().CanRun(&reason)) {
      errorLine.PrintMessage(QStringLiteral("the thumbnails cannot be made: ") + reason);
      return kExitNotWritten;
    }
    if (settings.AnyFact() && !CWorkerFactsReader().CanRun(&reason)) {
      errorLine.PrintMessage(QStringLiteral("the facts cannot be read: ") + reason);
      return kExitNotWritten;
    }
    return kExitWritten;
  };
  if (options.Watch()) {
    const int ready = canMake();
    return ready != kExitWritten ? ready : WatchPage(options, choices, settings, filter, page, errorLine);
  }

  CFileList& fileList = ListLeftToExit();
  const int listed = page.List({}, &fileList);
  if (listed != kExitWritten) return listed;
  if (options.ListOnly()) {
    const QByteArray list = Lines(fileList, options.ListSeparator());
    return WriteAll(out, list) ? page.ListStatus() : kExitNotWritten;
  }
  const int ready = canMake();
  return ready != kExitWritten ? ready : page.Make(fileList, true);
}
