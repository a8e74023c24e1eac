#include "RunCli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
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
#include "output/PageJob.h"
#include "page/PageSettings.h"
#include "platform/DescriptorIo.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Profile.h"
#include "platform/SystemTexts.h"
#include "player/MediaPlayableMaker.h"
#include "selection/DropIntake.h"
#include "selection/ExtensionFilter.h"
#include "facts/WorkerFactsReader.h"
#include "thumbnail/WorkerThumbnailMaker.h"

#include <atomic>

namespace {

// Counts the sounds and videos read whose length their headers do not
// give, so the command line can say so once.
class CLengthWatch : public IFactsReader {
 public:
  explicit CLengthWatch(IFactsReader& reader) : m_reader(reader) {}
  EFactsRead ReadFacts(int source, EFileKind kind, SMediaFacts* facts, const std::atomic<bool>* cancel,
                       SMediaTags* tags) override {
    const EFactsRead read = m_reader.ReadFacts(source, kind, facts, cancel, tags);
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
  CMediaPlayableMaker players(bPlayers ? CPlayerTools::FindInstalled() : CPlayerTools());
  if (bPlayers) {
    const QStringList missing = players.MissingPackages();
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

  CFileList& fileList = ListLeftToExit();
  bool bFolderUnread = false;
  const FolderNotRead notRead = [&](const QByteArray& folder, const QString& reason) {
    errorLine.PrintMessage(QFile::decodeName(folder) + QStringLiteral(": ") + reason);
    bFolderUnread = true;
  };
  const EDropResult taken =
      TakeDrop(options.Paths(), filter, choices.m_bFile_SubAll, SystemFileSystem(), messageBox, &fileList, notRead);
  switch (taken) {
    case kDropAbandoned:
      return kExitTooManyCommas;
    case kDropOutOfMemory:
      return kExitNotWritten;
    case kDropTaken:
      break;
  }
  const int writtenStatus = bFolderUnread ? kExitWrittenButFoldersUnread : kExitWritten;
  if (options.ListOnly()) {
    const QByteArray list = Lines(fileList, options.ListSeparator());
    return WriteAll(out, list) ? writtenStatus : kExitNotWritten;
  }
  if (settings.m_sPath.isEmpty()) {
    messageBox.Show(QString::fromUtf8(SystemTexts::kNoSavePath), QString::fromUtf8(SystemTexts::kCaptionError1),
                    EMessageButtons::Ok);
    return kExitBadUsage;
  }

  CConsoleProgressFactory progress(errorLine, errorLine.IsTerminal() && !options.Quiet());
  CStandardOutputFileSystem fileSystem(SystemFileSystem(), options.PageOnStandardOutput(), settings.m_sPath, out);
  CWorkerThumbnailMaker workers;
  IThumbnailMaker* thumbnails = nullptr;
  if (settings.m_bThumbnail == 1) {
    QString reason;
    if (!workers.CanRun(&reason)) {
      errorLine.PrintMessage(QStringLiteral("the thumbnails cannot be made: ") + reason);
      return kExitNotWritten;
    }
    thumbnails = &workers;
  }
  CWorkerFactsReader factsWorkers;
  CLengthWatch lengths(factsWorkers);
  IFactsReader* facts = nullptr;
  if (settings.AnyFact()) {
    QString reason;
    if (!factsWorkers.CanRun(&reason)) {
      errorLine.PrintMessage(QStringLiteral("the facts cannot be read: ") + reason);
      return kExitNotWritten;
    }
    facts = &lengths;
  }
  CPageJob job(fileSystem, SystemLocalTime(), progress, messageBox, options.CodePage(), &SystemStatusReaders(),
               SMediaMakers{thumbnails, &players, facts});
  job.SetWaitForFolder(!options.NoWait());
  const SPageJobResult written = job.Run(fileList, settings);
  if (!written.Written()) {
    return kExitNotWritten;
  }
  progress.ShowDone();
  // The page is in place whatever its folder kept.
  if (!job.PruneWarning().isEmpty()) {
    errorLine.PrintMessage(job.PruneWarning());
  }
  // A length the page leaves out is said once, with why, not once a file.
  if (settings.m_bDuration == 1 && lengths.Unread() > 0) {
    errorLine.PrintMessage(QStringLiteral("lengths left out: %1 sounds or videos do not say their length in headers the "
                                          "program reads (MP3, WAV, AIFF, FLAC, Ogg, MP4, QuickTime, Matroska, WebM, "
                                          "AVI, ASF, MIDI)")
                               .arg(lengths.Unread()));
  }
  // The page stands, but without players the user asked for: said, never
  // silent, as for a folder that could not be read.
  const std::vector<QByteArray> unreached = players.SourcesUnreached();
  for (const QByteArray& source : unreached) {
    errorLine.PrintMessage(QStringLiteral("players missing: ") + QFile::decodeName(source) + QStringLiteral(": ") +
                           CMediaPlayableMaker::UnreachedReason());
  }
  const int pageStatus = unreached.empty() ? writtenStatus : kExitWrittenButPlayersMissing;

  // A page written into a device or a pipe, such as /dev/stdout, has no
  // place to tell, and the line would land in the page itself.
  if (written.m_bRegularFile) {
    WriteAll(out, written.m_path + '\n');
  }
  if (options.OpenAfter()) {
    CConsoleOpener(errorLine).Open(written.m_path);
  }
  return pageStatus;
}
