/*
 * Turns the program's argument bytes into a set of overrides for stored choices, plus the list of
 * paths to work on. Parse expands options files, lets Qt split the arguments, reads each option
 * into an optional member, refuses combinations that make no sense and collects the paths last.
 * ApplyTo then writes the members that were given over the caller's choices and leaves the rest as
 * they were, so it belongs after a Parse that returned Run. A step that fails leaves its message
 * in m_errorText, and Parse returns BadUsage with the members perhaps half filled. Parse appends
 * to its lists without clearing them, so one object serves one command line.
 */
#include "CliOptions.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <iterator>
#include <utility>

#include "ArgumentBytes.h"
#include "OptionsFile.h"
#include "PathList.h"
#include "page/PageSettings.h"
#include "page/PathTools.h"

namespace {

// Ties a word of --types to the flag it ticks. The flag is a pointer to member, so ReadTypes can
// pick it while no SMainChoices is at hand, and ApplyTo can use it on whichever one it is given.
struct STypeName {
  const char* m_name;
  int SMainChoices::*m_flag;
};

// The words --types accepts and also the flags ApplyTo clears before ticking the chosen ones. A
// kind added here must be added by hand to the help text of --types and to the message in
// ReadTypes, which spell the names out.
constexpr STypeName kTypeNames[] = {
    {"gif", &SMainChoices::m_bEx_gif}, {"html", &SMainChoices::m_bEx_html}, {"jpg", &SMainChoices::m_bEx_jpg},
    {"mid", &SMainChoices::m_bEx_mid}, {"mov", &SMainChoices::m_bEx_mov},   {"mp3", &SMainChoices::m_bEx_mp3},
    {"mpg", &SMainChoices::m_bEx_mpg},
};

// A number given as digits only: no sign, no spaces, no hexadecimal. -1
// for any other text, or one of more than `maxDigits` digits.
int DigitsValue(const QString& value, int maxDigits) {
  // The empty text is tested by itself because all_of is true for an empty range. Comparing with
  // '0' to '9' keeps out the digits of other scripts, which QChar::isDigit would accept. The limit
  // on length keeps toInt from overflowing, as long as callers ask for at most 9 digits. "007"
  // gives 7, "+5" gives -1.
  const bool bDigits = !value.isEmpty() && value.size() <= maxDigits &&
                       std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  // Since no accepted text can give -1, callers need no separate error flag: their lower bound
  // refuses it together with numbers that are too small.
  return bDigits ? value.toInt() : -1;
}

}  // namespace

// Switches come in pairs, on and off, because a missing option must stay distinct from a refusal:
// it keeps the stored choice. The members are initialised in the order the header declares them,
// not the order written here, so no initialiser may rely on another option. Options handed to
// ReadPair or ReadChoice have only a long name, as those put two dashes before the first name in
// their messages.
CCliOptions::CCliOptions()
    : m_output({QStringLiteral("o"), QStringLiteral("output")},
               QStringLiteral("Write the page to FILE, creating its folders. '-' writes it to standard output, "
                              "with links relative to the current folder."),
               QStringLiteral("FILE")),
      m_title({QStringLiteral("t"), QStringLiteral("title")}, QStringLiteral("The page's title, put in as it stands."),
              QStringLiteral("TEXT")),
      m_links(QStringLiteral("links"),
              QStringLiteral("Link the files relative to the page's folder, or by their "
                             "absolute paths."),
              QStringLiteral("relative|absolute")),
      m_names(QStringLiteral("names"), QStringLiteral("Show each file's name, its whole path, or no name row."),
              QStringLiteral("name|path|none")),
      m_size(QStringLiteral("size"), QStringLiteral("Show each file's size.")),
      m_noSize(QStringLiteral("no-size"), QStringLiteral("Do not show the size.")),
      m_created(QStringLiteral("created"), QStringLiteral("Show each file's creation date.")),
      m_noCreated(QStringLiteral("no-created"), QStringLiteral("Do not show the creation date.")),
      m_updated(QStringLiteral("updated"), QStringLiteral("Show each file's update date.")),
      m_noUpdated(QStringLiteral("no-updated"), QStringLiteral("Do not show the update date.")),
      m_taken(QStringLiteral("taken"),
              QStringLiteral("Show the day each picture was taken, as its EXIF or XMP tells it.")),
      m_noTaken(QStringLiteral("no-taken"), QStringLiteral("Do not show the day a picture was taken.")),
      m_dimensions(QStringLiteral("dimensions"), QStringLiteral("Show each picture's and video's size in pixels.")),
      m_noDimensions(QStringLiteral("no-dimensions"), QStringLiteral("Do not show the size in pixels.")),
      m_duration(QStringLiteral("duration"), QStringLiteral("Show each sound's and video's length.")),
      m_noDuration(QStringLiteral("no-duration"), QStringLiteral("Do not show the length.")),
      m_types(QStringLiteral("types"),
              QStringLiteral("Accept these kinds of file: a comma list of gif, html, jpg, mid, "
                             "mov, mp3 and mpg. An empty LIST accepts none of them."),
              QStringLiteral("LIST")),
      m_other(QStringLiteral("other"),
              QStringLiteral("Further extensions to accept, comma-separated, exactly as typed."),
              QStringLiteral("TEXT")),
      m_all(QStringLiteral("all"), QStringLiteral("Accept every file, whatever its extension.")),
      m_noAll(QStringLiteral("no-all"), QStringLiteral("Accept files by their extension only.")),
      m_subfolders(QStringLiteral("subfolders"), QStringLiteral("Also scan the subfolders of the given folders.")),
      m_noSubfolders(QStringLiteral("no-subfolders"), QStringLiteral("Scan only the given folders themselves.")),
      m_codePageOption(QStringLiteral("codepage"),
                       QStringLiteral("The page's code page (default: PEMTAR_CODEPAGE, or cp932)."),
                       QStringLiteral("cp932|utf-8")),
      m_list(QStringLiteral("list"), QStringLiteral("Print the file list, one entry to a line, and write no page.")),
      m_filesFrom(QStringLiteral("files-from"),
                  QStringLiteral("Also take the paths listed in FILE, one to a line, after the PATHs. '-' reads "
                                 "standard input."),
                  QStringLiteral("FILE")),
      m_null({QStringLiteral("0"), QStringLiteral("null")},
             QStringLiteral("The --files-from lists end each path with NUL, not a newline, and --list ends "
                            "each entry with NUL.")),
      m_thumbnails(QStringLiteral("thumbnails"),
                   QStringLiteral("Show each picture as a thumbnail linked to the original. The thumbnails go "
                                  "into a folder beside the page.")),
      m_noThumbnails(QStringLiteral("no-thumbnails"), QStringLiteral("Show each picture at its full size.")),
      m_thumbnailSize(QStringLiteral("thumbnail-size"),
                      QStringLiteral("The square a thumbnail must fit, in pixels: 64 to 1024 (default: 320)."),
                      QStringLiteral("PX")),
      m_players(QStringLiteral("players"),
                QStringLiteral("Give each sound and video a player on the page, with a playable copy in the "
                               "folder beside the page where the browser cannot play the file itself.")),
      m_noPlayers(QStringLiteral("no-players"), QStringLiteral("Give sound and video a play link only.")),
      m_viewer(QStringLiteral("viewer"),
               QStringLiteral("Give the page a search field, a sort control and a picture viewer, run by a "
                              "script in the folder beside the page; without scripts the page stays as it is.")),
      m_noViewer(QStringLiteral("no-viewer"), QStringLiteral("Write the page without search, sort and viewer.")),
      m_perPage(QStringLiteral("per-page"),
                QStringLiteral("Cut the entries into pages of N each, 100 to 100000, linked to each other; the "
                               "first page is FILE, the others go into the folder beside it. 0 writes one page."),
                QStringLiteral("N")),
      m_onePage(QStringLiteral("one-page"), QStringLiteral("Write every entry on one page.")),
      m_albums(QStringLiteral("albums"),
               QStringLiteral("Give each given folder, and each of its subfolders that holds entries, a page of "
                              "its own in the folder beside the page, with links up to the folders above and "
                              "cards for the ones below; FILE shows the given files and a card for each given "
                              "folder.")),
      m_noAlbums(QStringLiteral("no-albums"), QStringLiteral("Show every entry on FILE and its pages.")),
      m_noWait(QStringLiteral("no-wait"),
               QStringLiteral("When another run is using the folder beside the page, fail at once instead of "
                              "waiting for it to finish.")),
      m_noConfig(QStringLiteral("no-config"),
                 QStringLiteral("Read no stored choices: every option not given takes its first-run value.")),
      m_open(QStringLiteral("open"),
             QStringLiteral("Open the written page with xdg-open. When that fails, says so; the page stays "
                            "written and the exit status is unchanged.")),
      m_watch(QStringLiteral("watch"),
              QStringLiteral("Make the page, then keep it current until stopped: after a change in a folder the "
                             "scan entered, the page is made again once the files are quiet.")),
      m_watchInterval(QStringLiteral("watch-interval"),
                      QStringLiteral("With --watch, also make the page again every SECONDS (1 to 86400) from a "
                                     "full rescan, for file systems that tell no changes; where the events "
                                     "cannot be had this is done every 60 s anyway."),
                      QStringLiteral("SECONDS")),
      m_optionsFile(QString::fromLatin1(COptionsFile::kOption + 2),
                    QStringLiteral("Read further arguments from FILE, one to a line; empty lines and lines that "
                                   "begin with # are skipped."),
                    QStringLiteral("FILE")),
      m_quiet({QStringLiteral("q"), QStringLiteral("quiet")},
              QStringLiteral("Show no progress bar. The bar is drawn only on a terminal, and without "
                             "escape sequences when TERM is dumb.")),
      m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")),
      m_version({QStringLiteral("V"), QStringLiteral("version")}, QStringLiteral("Show the version and exit.")) {
  m_parser.setApplicationDescription(
      QStringLiteral("Builds one HTML page that shows or links the given files and the accepted files of the "
                     "given folders.\nEvery option not given keeps the choice stored by the desktop program "
                     "(with --no-config, its first-run value); the stored choices are never changed.\nEach line "
                     "of a message on standard error begins with 'pemtar-cli: '."));
  // An option left out of this list is unknown to the parser, and the help follows this order.
  // Help and version are ordinary options here, so the parser does not act on them itself; Parse
  // looks for them. m_optionsFile is not asked for after parsing, since its work is done by
  // COptionsFile::Expand beforehand; being listed gives it its place in the help.
  m_parser.addOptions({m_output,        m_title,     m_links,      m_names,          m_size,       m_noSize,
                       m_created,       m_noCreated, m_updated,    m_noUpdated,      m_taken,      m_noTaken,
                       m_dimensions,    m_noDimensions, m_duration, m_noDuration,    m_types,      m_other,
                       m_all,           m_noAll,     m_subfolders, m_noSubfolders,   m_thumbnails, m_noThumbnails,
                       m_thumbnailSize, m_players,   m_noPlayers,  m_viewer,         m_noViewer,   m_perPage,
                       m_onePage,       m_albums,    m_noAlbums,   m_noWait,
                       m_watch,         m_watchInterval, m_optionsFile,
                       m_codePageOption, m_filesFrom, m_null,
                       m_list,          m_noConfig,  m_open,       m_quiet,          m_help,       m_version});
  // This only feeds the help text. The parser does not insist on a positional argument, so Parse
  // checks for a missing PATH itself.
  m_parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("Files and folders, taken as one drop in this "
                                                "order, before any --files-from list."),
                                 QStringLiteral("PATH..."));
}

// The order of the steps decides which answer the user gets. Options files are expanded first, so
// that their lines count like typed arguments. An unknown option is refused even beside --help,
// but help and version come before the checks of values, so "--help --size --no-size" still shows
// the help.
CCliOptions::EOutcome CCliOptions::Parse(const std::vector<QByteArray>& given) {
  // Expand changes the list in place, so it works on a copy. It puts its message straight into
  // m_errorText.
  std::vector<QByteArray> arguments = given;
  if (!COptionsFile::Expand(&arguments, &m_errorText)) return EOutcome::BadUsage;
  QStringList texts;
  // The parser takes only QString, so the bytes travel in the reversible form of CArgumentBytes.
  // Wherever exact bytes matter, they must be taken back with Encode, as ValueBytes does.
  for (const QByteArray& argument : arguments) {
    texts << CArgumentBytes::Decode(argument);
  }
  // parse, unlike QCommandLineParser::process, neither prints nor exits on an error, which leaves
  // the message and the outcome to the caller.
  if (!m_parser.parse(texts)) {
    // The parser's own text names an unknown option without its dashes.
    const QStringList unknown = m_parser.unknownOptionNames();
    // With no unknown name the error is of another sort, such as an option without its value, and
    // the parser's wording serves.
    if (unknown.isEmpty()) {
      m_errorText = m_parser.errorText();
    } else {
      // Only the first unknown name is told. One letter gets one dash and a longer name two: "x"
      // is shown as '-x' and "colour" as '--colour'.
      const QString& name = unknown.first();
      Fail(QStringLiteral("Unknown option '%1%2'.").arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
    }
    return EOutcome::BadUsage;
  }
  if (m_parser.isSet(m_help)) {
    return EOutcome::ShowHelp;
  }
  if (m_parser.isSet(m_version)) {
    return EOutcome::ShowVersion;
  }

  if (m_parser.isSet(m_output)) {
    // The save path travels as text, which cannot hold bytes that are not
    // UTF-8; writing to some other name instead would be worse than refusing.
    const QByteArray path = ValueBytes(m_output);
    // As in coreutils, "-" is standard output; "./-" names a file.
    m_bPageOnStandardOutput = path == "-";
    // Only a page in a file of its own has a folder beside it, as "-" has
    // none. A link is written where it leads, but its folder would be made
    // beside the link: /dev/stdout_files for /dev/stdout, whatever standard
    // output is. Any other failure is the writer's to say.
    struct stat status;
    // lstat looks at a link itself, so even a link to a regular file sets this. A path that does
    // not exist yet makes lstat fail and leaves it false, because the page will then be a new
    // file.
    m_bNoFolderBeside =
        m_bPageOnStandardOutput || (lstat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode));
    m_sPath = CArgumentBytes::Utf8Text(path);
    // The round trip finds bytes that the text could not hold. A lone byte FF becomes U+FFFD,
    // which is encoded as EF BF BD and so differs from what was given.
    if (QFile::encodeName(*m_sPath) != path) {
      Fail(QStringLiteral("The output path must be valid UTF-8."));
      return EOutcome::BadUsage;
    }
  }
  if (m_parser.isSet(m_title)) {
    // The title and the further extensions get no such round trip: a byte that is not UTF-8 simply
    // becomes U+FFFD in them.
    m_sTitle = CArgumentBytes::Utf8Text(ValueBytes(m_title));
  }
  if (m_parser.isSet(m_other)) {
    m_sEx_other = CArgumentBytes::Utf8Text(ValueBytes(m_other));
  }
  // These plain flags must be set before the readers below run: ReadWatch looks at m_bWatch, and
  // ReadPathLists chooses its separator by m_bNull.
  m_bList = m_parser.isSet(m_list);
  m_bOpen = m_parser.isSet(m_open);
  m_bQuiet = m_parser.isSet(m_quiet);
  m_bNull = m_parser.isSet(m_null);
  m_bNoConfig = m_parser.isSet(m_noConfig);
  m_bNoWait = m_parser.isSet(m_noWait);
  m_bWatch = m_parser.isSet(m_watch);

  // The chain stops at the first reader that fails, so with several mistakes the message is about
  // the first in this order, not the first typed. The position of a word in a ReadChoice list is
  // the number stored: relative is 0 and absolute 1; name is 0, path 1 and none 2. Reordering a
  // list would change what the options mean.
  const bool bValid =
      ReadChoice(m_links, {QStringLiteral("relative"), QStringLiteral("absolute")}, &m_nPath) &&
      ReadChoice(m_names, {QStringLiteral("name"), QStringLiteral("path"), QStringLiteral("none")}, &m_nFileName) &&
      ReadPair(m_size, m_noSize, &m_bSize) && ReadPair(m_created, m_noCreated, &m_bCreateDay) &&
      ReadPair(m_updated, m_noUpdated, &m_bRenewalDay) && ReadPair(m_taken, m_noTaken, &m_bTaken) &&
      ReadPair(m_dimensions, m_noDimensions, &m_bDimensions) && ReadPair(m_duration, m_noDuration, &m_bDuration) &&
      ReadPair(m_all, m_noAll, &m_bEx_All) &&
      ReadPair(m_subfolders, m_noSubfolders, &m_bFile_SubAll) &&
      ReadPair(m_thumbnails, m_noThumbnails, &m_bThumbnail) && ReadPair(m_players, m_noPlayers, &m_bPlayer) &&
      ReadPair(m_viewer, m_noViewer, &m_bViewer) && ReadPair(m_albums, m_noAlbums, &m_bAlbums) &&
      ReadTypes() && ReadThumbnailSize() && ReadPerPage() && ReadWatch();
  if (!bValid) {
    return EOutcome::BadUsage;
  }

  // The environment gives the default and the option is applied over it. Without the option the
  // name is not looked up at all.
  m_codePage = CodePageFromEnvironment();
  if (m_parser.isSet(m_codePageOption) && !CodePageFromName(m_parser.value(m_codePageOption), &m_codePage)) {
    Fail(QStringLiteral("Unknown code page '%1': use cp932 or utf-8.").arg(m_parser.value(m_codePageOption)));
    return EOutcome::BadUsage;
  }
  // From here on combinations are checked, which needs every single option to have been read. The
  // first conflict found is the one told.
  if (m_bList && m_bOpen) {
    Fail(QStringLiteral("--list writes no page, so there is nothing to --open."));
    return EOutcome::BadUsage;
  }
  // When both conflicts hold, the message speaks of --list.
  if (m_bWatch && (m_bList || m_bPageOnStandardOutput)) {
    Fail(m_bList ? QStringLiteral("--list writes no page, so there is nothing to --watch.")
                 : QStringLiteral("A page written to standard output cannot be kept current with --watch."));
    return EOutcome::BadUsage;
  }
  if (m_bPageOnStandardOutput && m_bOpen) {
    Fail(QStringLiteral("A page written to standard output has no file to --open."));
    return EOutcome::BadUsage;
  }
  // Reduces the entry count to the 0 or 1 that the loop below tests: 500 becomes 1, 0 stays 0, and
  // a count not given stays empty. So --per-page 0 and --one-page are allowed where no folder can
  // be made, as one page needs none.
  const std::optional<int> bPages =
      m_nPerPage ? std::optional<int>(*m_nPerPage > 0 ? 1 : 0) : std::optional<int>();
  for (const auto& [flag, name] : {std::pair(m_bThumbnail, "thumbnails"), std::pair(m_bPlayer, "players"),
                                   std::pair(m_bViewer, "viewer"), std::pair(bPages, "per-page"),
                                   std::pair(m_bAlbums, "albums")}) {
    // Only an option that was given and switches its feature on is refused. One not given or
    // switched off passes, and a stored choice is dropped quietly in ApplyTo. With --list no page
    // is written, so the output path does not matter.
    if (!m_bNoFolderBeside || m_bList || flag.value_or(0) != 1) continue;
    if (m_bPageOnStandardOutput)
      Fail(QStringLiteral("A page written to standard output has no folder beside it for --%1.").arg(name));
    else
      Fail(QStringLiteral("%1 is not a regular file, so a page written there has no folder beside it for --%2.")
               .arg(CArgumentBytes::Utf8Text(ValueBytes(m_output)), name));
    return EOutcome::BadUsage;
  }
  // The separator matters only to what --files-from reads and what --list prints, so without
  // either of them -0 would silently do nothing.
  if (m_bNull && !m_bList && !m_parser.isSet(m_filesFrom)) {
    Fail(QStringLiteral("-0 is for --files-from lists and --list output."));
    return EOutcome::BadUsage;
  }

  // Encode brings back the exact bytes, so files whose names are not UTF-8 can still be found.
  // Utf8Text would lose them.
  for (const QString& path : m_parser.positionalArguments()) {
    m_paths.Append(DroppedPathOf(CArgumentBytes::Encode(path)));
  }
  // This comes after the PATHs because the lists follow them in the drop, and after the option
  // checks so that a bad combination is told before any list, perhaps standard input, is read.
  if (!ReadPathLists()) {
    return EOutcome::BadUsage;
  }
  // An empty list is a drop of nothing, as a script's search may find
  // nothing; only a forgotten PATH is refused.
  if (m_paths.empty() && !m_parser.isSet(m_filesFrom)) {
    Fail(QStringLiteral("No PATH given."));
    return EOutcome::BadUsage;
  }
  return EOutcome::Run;
}

QString CCliOptions::HelpText() const {
  // The parser names the program by the path it was started with; the usage
  // line reads better with the bare name.
  QString text = m_parser.helpText();
  // The text is changed only if it begins as expected. A usage line worded otherwise, for instance
  // in a translation, is returned untouched.
  const QString usage = QStringLiteral("Usage: ");
  const QString startedAs = QCoreApplication::arguments().value(0);
  // Seven characters are kept and the start path after them is swapped for the name. The test for
  // an empty path matters because every text begins with an empty one, and the name would then be
  // inserted rather than put in place of something.
  if (!startedAs.isEmpty() && text.startsWith(usage + startedAs)) {
    text.replace(usage.size(), startedAs.size(), QCoreApplication::applicationName());
  }
  return text;
}

// Both structures must hold the stored or first-run values on entry, since each value_or falls
// back to what is already there. Nothing in this object changes.
void CCliOptions::ApplyTo(SMainChoices* choices, SPageSettings* settings) const {
  // The flag tells an empty list from no option at all. "--types gif,mp3" clears all seven flags
  // and then ticks two, so it replaces the stored set instead of adding to it; an empty list
  // clears them and ticks none; without the option they stay.
  if (m_bTypesGiven) {
    for (const STypeName& type : kTypeNames) {
      choices->*type.m_flag = 0;
    }
    for (int SMainChoices::*flag : m_tickedTypes) {
      choices->*flag = 1;
    }
  }
  choices->m_sEx_other = m_sEx_other.value_or(choices->m_sEx_other);
  choices->m_bEx_All = m_bEx_All.value_or(choices->m_bEx_All);
  choices->m_bFile_SubAll = m_bFile_SubAll.value_or(choices->m_bFile_SubAll);

  settings->m_sPath = m_sPath.value_or(settings->m_sPath);
  settings->m_sTitle = m_sTitle.value_or(settings->m_sTitle);
  settings->m_nPath = m_nPath.value_or(settings->m_nPath);
  settings->m_nFileName = m_nFileName.value_or(settings->m_nFileName);
  settings->m_bSize = m_bSize.value_or(settings->m_bSize);
  settings->m_bCreateDay = m_bCreateDay.value_or(settings->m_bCreateDay);
  settings->m_bRenewalDay = m_bRenewalDay.value_or(settings->m_bRenewalDay);
  // The facts need no folder beside the page: without one they are read
  // for this page and not kept.
  settings->m_bTaken = m_bTaken.value_or(settings->m_bTaken);
  settings->m_bDimensions = m_bDimensions.value_or(settings->m_bDimensions);
  settings->m_bDuration = m_bDuration.value_or(settings->m_bDuration);
  // The stored choice is not refused like the option: a page on standard
  // output, or on any other file that is not a regular one, just has no
  // thumbnails, no players and no viewer.
  settings->m_bThumbnail = m_bNoFolderBeside ? 0 : m_bThumbnail.value_or(settings->m_bThumbnail);
  // The size is not tied to m_bNoFolderBeside, because it is a measure and does not ask for a
  // folder by itself.
  settings->m_nThumbnailSize = m_nThumbnailSize.value_or(settings->m_nThumbnailSize);
  settings->m_bPlayer = m_bNoFolderBeside ? 0 : m_bPlayer.value_or(settings->m_bPlayer);
  settings->m_bViewer = m_bNoFolderBeside ? 0 : m_bViewer.value_or(settings->m_bViewer);
  // 0 means one page, which leaves no further pages to be put into a folder. Albums are switched
  // off for the same reason, as their pages would go there too.
  settings->m_nPerPage = m_bNoFolderBeside ? 0 : m_nPerPage.value_or(settings->m_nPerPage);
  settings->m_bAlbums = m_bNoFolderBeside ? 0 : m_bAlbums.value_or(settings->m_bAlbums);
}

// Returns false in every case, so that a reader can record its message and give up in one
// statement. Parse ignores the result and returns BadUsage itself.
bool CCliOptions::Fail(const QString& text) {
  m_errorText = text;
  return false;
}

// Giving both options is an error whatever their order; the later one does not win. With neither,
// the flag stays empty and ApplyTo keeps the stored choice.
bool CCliOptions::ReadPair(const QCommandLineOption& on, const QCommandLineOption& off, std::optional<int>* flag) {
  const bool bOn = m_parser.isSet(on);
  const bool bOff = m_parser.isSet(off);
  if (bOn && bOff) {
    return Fail(
        QStringLiteral("--%1 and --%2 contradict each other.").arg(on.names().constFirst(), off.names().constFirst()));
  }
  if (bOn || bOff) {
    *flag = bOn ? 1 : 0;
  }
  return true;
}

// The word must match exactly, capitals included, and its position in the list becomes the choice:
// "--links absolute" gives 1. An option given twice counts by its last value, as
// QCommandLineParser::value returns that one.
bool CCliOptions::ReadChoice(const QCommandLineOption& option, const QStringList& names, std::optional<int>* choice) {
  if (!m_parser.isSet(option)) {
    return true;
  }
  const QString value = m_parser.value(option);
  const qsizetype index = names.indexOf(value);
  if (index < 0) {
    // All three texts go in with one call of arg, so a "%1" typed by the user is shown as it is
    // and not filled in.
    return Fail(QStringLiteral("--%1 takes %2, not '%3'.")
                    .arg(option.names().constFirst(), names.join(QStringLiteral(" or ")), value));
  }
  *choice = static_cast<int>(index);
  return true;
}

bool CCliOptions::ReadTypes() {
  if (!m_parser.isSet(m_types)) {
    return true;
  }
  m_bTypesGiven = true;
  const QString list = m_parser.value(m_types);
  // Splitting an empty text would give one empty name, which the loop refuses. For the same reason
  // "gif," and "gif,,jpg" are errors.
  if (list.isEmpty()) {
    return true;
  }
  for (const QString& name : list.split(QLatin1Char(','))) {
    const auto type = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                                   [&](const STypeName& t) { return name == QLatin1String(t.m_name); });
    if (type == std::end(kTypeNames)) {
      return Fail(QStringLiteral("--types knows gif, html, jpg, mid, mov, mp3 and mpg, not '%1'.").arg(name));
    }
    // Only remembers the flag; ApplyTo sets it later. A kind named twice is kept twice, which just
    // sets the same flag to 1 again.
    m_tickedTypes.push_back(type->m_flag);
  }
  return true;
}

bool CCliOptions::ReadThumbnailSize() {
  if (!m_parser.isSet(m_thumbnailSize)) {
    return true;
  }
  constexpr int kSmallest = 64;
  constexpr int kLargest = 1024;
  const QString value = m_parser.value(m_thumbnailSize);
  // Text that is not a number gives -1 and fails the lower bound. Five digits are enough for the
  // largest size and leave room for a leading zero, so "01024" is accepted.
  const int size = DigitsValue(value, 5);
  if (size < kSmallest || size > kLargest) {
    // The typed value is filled in last, because text inserted by an earlier arg would itself be
    // searched for markers by the next one.
    return Fail(QStringLiteral("--thumbnail-size takes a number of pixels from %1 to %2, not '%3'.")
                    .arg(kSmallest)
                    .arg(kLargest)
                    .arg(value));
  }
  m_nThumbnailSize = size;
  return true;
}

bool CCliOptions::ReadPerPage() {
  const bool bOne = m_parser.isSet(m_onePage);
  if (!m_parser.isSet(m_perPage)) {
    // --one-page is another way to write --per-page 0. With neither option the member stays empty,
    // so the stored count is kept.
    if (bOne) m_nPerPage = 0;
    return true;
  }
  if (bOne) return Fail(QStringLiteral("--per-page and --one-page contradict each other."));
  const QString value = m_parser.value(m_perPage);
  // Six digits are needed for 100000. 0 is let past the range check because it means one page,
  // while the -1 for bad text is not 0 and falls below the smallest count.
  const int count = DigitsValue(value, 6);
  if (count != 0 && (count < kMinPerPage || count > kMaxPerPage)) {
    return Fail(QStringLiteral("--per-page takes a number of entries from %1 to %2, or 0 for one page, not '%3'.")
                    .arg(kMinPerPage)
                    .arg(kMaxPerPage)
                    .arg(value));
  }
  m_nPerPage = count;
  return true;
}

bool CCliOptions::ReadWatch() {
  if (!m_parser.isSet(m_watchInterval)) return true;
  const QString value = m_parser.value(m_watchInterval);
  const int seconds = DigitsValue(value, 5);
  // Tested before the range, so an interval without --watch is told as such even when its number
  // is wrong too.
  if (!m_bWatch) return Fail(QStringLiteral("--watch-interval is for --watch."));
  // The upper limit is one day, 24 * 60 * 60 seconds. 0 is refused, as m_nWatchInterval uses it
  // for an interval not given.
  if (seconds < 1 || seconds > 86400)
    return Fail(QStringLiteral("--watch-interval takes a number of seconds from 1 to 86400, not '%1'.").arg(value));
  m_nWatchInterval = seconds;
  return true;
}

bool CCliOptions::ReadPathLists() {
  const char separator = m_bNull ? '\0' : '\n';
  // values returns each use of --files-from in the order typed, so several lists join one after
  // another.
  for (const QString& source : m_parser.values(m_filesFrom)) {
    // A fresh list for each source: its paths are added only once the whole source was read
    // without an error.
    CFileList listed;
    QString error;
    if (!CPathList::Read(CArgumentBytes::Encode(source), separator, &listed, &error)) {
      return Fail(error);
    }
    for (size_t i = 0; i < listed.size(); ++i) {
      // Goes through DroppedPathOf like a typed PATH, so it makes no difference to the drop how a
      // path was given.
      m_paths.Append(DroppedPathOf(listed.Shared(i)));
    }
  }
  return true;
}

// For values whose bytes matter, such as the output path. Options that take fixed words or numbers
// read the parser's text directly.
QByteArray CCliOptions::ValueBytes(const QCommandLineOption& option) const {
  return CArgumentBytes::Encode(m_parser.value(option));
}
