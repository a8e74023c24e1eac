#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <set>
#include <utility>
#include <vector>

#include "page/NewFileFolder.h"
#include "page/PageFilesMarker.h"

class IProgressWindow;

// What a derived file's name is made from, so that a changed source gets a
// new name and an unchanged one finds its old file.
struct SSourceStamp {
  qint64 m_size = 0;
  qint64 m_mtimeNs = 0;  // last write, in nanoseconds since the epoch
};

// A derived file's name taken apart: KEY[_WxH].SUFFIX, with KEY 32 lower-case
// hex digits and SUFFIX lower-case letters and digits, or such a suffix after
// "poster." for a video's poster or "view." for a picture's view copy ("jpg",
// "poster.jpg", "view.jpg").
struct SDerivedName {
  QByteArray m_key;
  int m_nWidth = 0;  // 0 with the height when the name carries no size
  int m_nHeight = 0;
  QByteArray m_suffix;
};

// The folder beside a page that holds the files the page shows in place of
// its sources (thumbnails, playable copies), named after the page as a
// browser names the folder of a saved page: index.htm has index_files.
//
// Its files are never rewritten: a name stands for one source as it was, so
// a file that exists is the right one. The order of a run keeps the page
// that stands whole whatever happens:
//   1. Prepare; then each new file is Create'd under a hidden name of its
//      own and Publish'ed under its name, or Discard'ed;
//   2. RecordUses, then the page is put in place;
//   3. only then Prune, with the names the new page uses.
// A run that fails or is cancelled before step 3 removes nothing, so every
// file of the previous page stays.
//
// Other users may own the page's folder, and other runs may share this one,
// so the folder is opened once, never through a link, and every step works
// in the folder so opened: swapping its name for a link or another folder
// mid-run leads nowhere else. From Prepare to the end of Prune this run
// holds the folder alone (a lock on the marker); a second run waits.
//
// Pages whose names differ only in their extension (index.htm, index.html)
// share one folder, so each page keeps a hidden list of the names it uses
// there, and a file goes only once no page that exists lists it. A list is
// named after the page's own folder (its device and inode) and its file
// name, so two folders that reach one companion folder keep lists of their
// own, and two paths to one page share one list. A list also records the
// companion folder it was made in, by its device and inode: a folder
// renamed, swapped or copied into this one's place brings lists that are
// never taken for lists of pages that are gone, and a folder that is not
// the one this page's list was made in is not pruned.
class CCompanionFolder : public INewFileFolder {
 public:
  static constexpr const char* kMarkerName = kPageFilesMarker;
  // Every page's list is named with this first.
  static constexpr const char* kUsesPrefix = ".pemtar-uses-";
  // A list larger than this is no list of ours.
  static constexpr qint64 kMaxUsesSize = 16 << 20;
  // What the progress window says while another run holds the folder.
  static constexpr const char* kWaitingStatus = "…待機中";
  // What a run that waits says of it, after the folder's path.
  static constexpr const char* kWaiting = "waiting for another run of pemtar to finish with this folder";

  explicit CCompanionFolder(const QByteArray& pagePath);
  ~CCompanionFolder() override;
  CCompanionFolder(const CCompanionFolder&) = delete;
  CCompanionFolder& operator=(const CCompanionFolder&) = delete;

  // The folder for a page: its file name without the last extension, then
  // "_files", in the page's own folder.
  static QByteArray FolderFor(const QByteArray& pagePath);

  static bool ReadStamp(const QByteArray& sourcePath, SSourceStamp* stamp);
  // A hash of what the file is made of: the variant (what is made, and how
  // big, as "thumbnail 320"), the source's path and its stamp.
  static QByteArray DerivedKey(const QByteArray& variant, const QByteArray& sourcePath, const SSourceStamp& stamp);
  static QByteArray DerivedName(const QByteArray& key, const QByteArray& suffix, int width = 0, int height = 0);
  // False for every name not of the derived form, which is left alone.
  static bool ParseDerivedName(const QByteArray& name, SDerivedName* parts);
  // A page of a set after the first, which lives here: the first page's
  // whole file name at `pagePath`, ".page-" and the page's number from 2 on,
  // ".g" and the set's generation, then the first page's extension ("htm"
  // where it has none fit for a name of ours): index.htm.page-2.g1.htm. So
  // no two pages that share the folder share a page, and every run's set
  // has names of its own. A first page's name too long for that gives way
  // to a hash of it (SetOf).
  static QByteArray PageName(int number, qint64 generation, const QByteArray& pagePath);
  static QByteArray SetOf(const QByteArray& pagePath);
  struct SPageName {
    QByteArray m_set;  // empty for the form earlier sets had: page-2.htm
    qint64 m_number = 0;
    qint64 m_generation = 0;
  };
  // False for every name not of that form or of the earlier one.
  static bool ParsePageName(const QByteArray& name, SPageName* parts);
  // The generation after every one of the sets of the page at `pagePath`
  // in the folder; 1 where it has none. Once held.
  qint64 NextGeneration(const QByteArray& pagePath) const;
  // The page of a folder's own, with `number` from 1, which lives here
  // too: the set's name as PageName has it, ".album-", the folder's key of
  // kAlbumKeyDigits lower-case hex digits, "-" and the number from 2 on,
  // ".g" and the set's generation, and the pages' extension:
  // index.htm.album-<key>-2.g1.htm. A folder's pages go with the first
  // page's set, a generation at a time. The form earlier sets had,
  // album-<key>[-N].htm, is still known, for its pages to go.
  static constexpr qsizetype kAlbumKeyDigits = 20;
  static QByteArray AlbumPageName(const QByteArray& key, int number, qint64 generation, const QByteArray& pagePath);
  // The set's name in a folder's page's name (AlbumSetOf) and its
  // generation come back in `parts`, empty and 0 for the earlier form.
  static bool ParseAlbumPageName(const QByteArray& name, QByteArray* key = nullptr, int* number = nullptr,
                                 SPageName* parts = nullptr);
  // The set's name a folder's page's name starts with: SetOf's, or a hash
  // where the page's name leaves too little room.
  static QByteArray AlbumSetOf(const QByteArray& pagePath);
  // A name this program gives its files here: derived or a page's. No other
  // file is ever removed.
  static bool IsOwnName(const QByteArray& name);

  const QByteArray& Path() const { return m_path; }
  QByteArray PathOf(const QByteArray& name) const { return m_path + '/' + name; }
  // A reason the folder gives, as one line that names it.
  QString ReasonAt(const QString& reason) const;

  // The reasons Prepare gives for a folder of the name that is not one to
  // write into.
  static constexpr const char* kNotOurs =
      "holds files but was not made for a page by this program, so it is left alone; move it, or save the page "
      "under another name";
  static constexpr const char* kLinked =
      "is a link, which is not followed; remove it, or save the page under another name";
  static constexpr const char* kForgedMarker =
      "holds a .pemtar-page-files that is not a plain file, so it is left alone; remove it, or save the page under "
      "another name";
  static constexpr const char* kBusy = "another run of pemtar is using this folder; try again once it has finished";

  enum class EOpen {
    Ready,      // the folder is open and this run holds it
    Absent,     // OpenExisting only: no folder of ours to open
    Busy,       // another run holds it, and this one was not to wait
    Cancelled,  // Cancel was given while waiting
    Failed,
  };

  // Makes the folder, with the page's folders before it, and its marker
  // when they are missing; an empty folder without the marker is taken
  // too. Then takes the folder for this run: while another run holds it,
  // waits, with kWaitingStatus and kWaiting shown by `progress` and Cancel
  // polled there, or,
  // without `bWait`, gives Busy with kBusy. Without `progress` the wait
  // watches nothing. Failed with the system's reason when the folder cannot
  // be written, and with one of the reasons above.
  EOpen Prepare(IProgressWindow* progress, bool bWait, QString* reason);
  bool Prepare(QString* reason) { return Prepare(nullptr, true, reason) == EOpen::Ready; }
  // Prepare for a folder of ours that exists, making nothing: Absent for a
  // missing folder or one not to write into.
  EOpen OpenExisting(IProgressWindow* progress, bool bWait, QString* reason);
  // Gives the folder up to the next run, as Prune does when it ends.
  void Close();

  // The moments of opening where another user may change the folder's name
  // under a run: between looking at the name and opening it, and between
  // taking the lock and checking the folder is still the one named.
  enum class EOpenMoment { BeforeOpen, AfterLock };
  // Called at each such moment, for tests that change the folder there;
  // null for none.
  using FOpenHook = void (*)(EOpenMoment moment, void* context);
  static void SetOpenHook(FOpenHook hook, void* context);

  // A plain file of the folder's, of at most `most` bytes, whole; false for
  // one missing, larger, unreadable or not plain, as a link planted there,
  // and for one larger than what the run may still read (SetReadBudget).
  bool ReadOwnFile(const QByteArray& name, qint64 most, QByteArray* bytes) const;
  // A plain file of the folder's open for reading, never through a link,
  // a pipe or a device; -1 for any other. The caller closes it.
  int OpenOwnFile(const QByteArray& name) const;

  // What one run reads here of lists and facts at most, from now on: a few
  // MiB, and a little more for each of the page's `entries`. Anyone who may
  // write the folder may plant files of our forms there; they then cost no
  // more than that. A file past it is skipped, with BudgetWarning, and a
  // list skipped keeps the prune from removing anything.
  void SetReadBudget(size_t entries);
  static constexpr qint64 kBaseReadBudget = qint64(4) << 20;
  static constexpr qint64 kReadBudgetPerEntry = 2048;
  // What the budget kept from being read, as one line that names the
  // folder; empty when it kept nothing.
  const QString& BudgetWarning() const { return m_budgetWarning; }
  // The names this page's own list holds, of either form, once the folder
  // is held; empty where it has none.
  std::set<QByteArray> OwnUses() const;

  // The names of the derived form of the folder's plain files, in no
  // order; false when it cannot be listed, as before Prepare.
  bool ListDerived(std::vector<QByteArray>* names) const;

  // New files are hidden under a name of their own for each writer, never
  // of the derived form, and different on every call, also across threads
  // and processes; a stop signal removes them (see CStopSignals).
  bool Create(const QByteArray& name, SNewFile* file, QString* reason) override;
  bool Publish(SNewFile* file, const QByteArray& name, QString* reason) override;
  // Closes a file still under its hidden name, for a Publish later that
  // only names it, once SyncSealed has put its data on the disk: files that
  // must appear together are all written before the first is named,
  // without holding a descriptor for each. False with the system's reason,
  // the file then discarded.
  bool Seal(SNewFile* file, QString* reason);
  // Puts the data of every file sealed here on the disk. False with the
  // system's reason.
  bool SyncSealed(QString* reason) const;
  void Discard(SNewFile* file) override;
  static constexpr const char* kNotPlain =
      "is not a plain file, so it is left alone; remove it, or save the page under another name";
  // False, with kNotPlain or kTaken, when anything at all holds `name`;
  // with `bMayReplace` a plain file there is one Publish replaces.
  bool IsUnused(const QByteArray& name, bool bMayReplace, QString* reason) const;
  static constexpr const char* kTaken =
      "is already there, as another page's, so it is left alone; remove it, or save the page under another name";
  // Puts the folder's names on the disk, so a page put in place after it
  // never names a file that a crash could lose.
  bool Flush(QString* reason) const;

  // The page's list, before the page is put in place: `used` and, since the
  // previous page stands until then, every name the list already holds.
  // Then Flush. False with the system's reason.
  bool RecordUses(const std::set<QByteArray>& used, QString* reason);
  // The name of the page's list in the folder, once it is open.
  QByteArray UsesName() const;

  // Once the page is in place: its list becomes `used`; then the files of
  // our own forms that neither `used` nor the list of any page that exists names
  // are removed, with the lists of pages that are gone and the temporary
  // files of runs that are gone. Nothing else in the folder is touched,
  // nothing at all in a folder not held, and no derived file while a list
  // cannot be read. Returns how many files were removed; `warning` takes
  // what kept it from its work, as one line that names the folder. The
  // folder is given up at the end.
  int Prune(const std::set<QByteArray>& used, QString* warning = nullptr);
  // Prune for a page that now uses nothing here: its list goes first.
  int DropUses(QString* warning = nullptr);

  // A page's list as it is kept in the folder.
  struct SUses {
    QByteArray m_page;  // the page's file name; empty when the list names none
    // The page's own folder; a list of an older form names none.
    bool m_bFolder = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // The companion folder the list was made in; older lists name none.
    bool m_bCompanion = false;
    quint64 m_companionDevice = 0;
    quint64 m_companionInode = 0;
    std::set<QByteArray> m_names;  // of our own forms only
  };
  // Any bytes at all give a list: what is not of its form is left out.
  static SUses ParseUses(const QByteArray& text);
  static QByteArray FormatUses(const SUses& uses);

 private:
  enum class ERead { Read, Missing, NotAList, Unreadable, OverBudget };

  EOpen Open(bool bCreate, IProgressWindow* progress, bool bWait, QString* reason);
  bool OpenPageFolder(bool bCreate, QString* reason);
  // The marker's descriptor, made when it is missing and bCreate; -1 with
  // the reason, or with `bRetry` when another run made it meanwhile.
  int OpenMarker(bool bCreate, bool* bRetry, QString* reason);
  bool StillInPlace() const;
  static bool IsLeftTemporary(const QByteArray& name);
  bool IsEmptyFolder(QString* reason) const;
  // Every name in the folder, with its type where the listing gives it.
  bool ListAll(std::vector<std::pair<QByteArray, unsigned char>>* names) const;
  bool IsPlainFile(const QByteArray& name, unsigned char type) const;
  // `error` takes errno's value for Unreadable. With `bWhole`, only the
  // whole lines among the first `most` bytes, whatever the file's size;
  // `bWhole` then says whether they are all of it.
  ERead ReadPlain(const QByteArray& name, qint64 most, QByteArray* text, int* error, bool* bWhole = nullptr) const;
  ERead ReadUses(const QByteArray& name, SUses* uses, int* error, bool* bWhole = nullptr) const;
  // Enough of a list for the lines that say whose it is, which come first.
  static constexpr qint64 kUsesHead = 4096;
  bool WriteUses(const std::set<QByteArray>& names, QString* reason);
  // The name a list of this page had before lists named the page's folder.
  QByteArray OlderUsesName() const;
  QByteArray TemporaryNameFor(const QByteArray& name) const;
  // Whether the list was made for this very folder, for a page of this
  // folder's name in this page's folder, and that page is surely gone: only
  // then does it let its files go. Any other list is left alone.
  bool IsListOfAGonePage(const SUses& uses) const;
  bool IsMadeElsewhere(const SUses& uses) const;
  int Sweep(const std::set<QByteArray>* used, QString* warning);

  QByteArray m_path;
  QByteArray m_pageFolder;  // the page's own folder, with its slash; empty for the current one
  QByteArray m_pageName;
  QByteArray m_name;  // the folder's own name in the page's folder
  int m_pageFolderFd = -1;
  int m_fd = -1;
  int m_markerFd = -1;  // held locked while the folder is this run's
  quint64 m_pageDevice = 0;
  quint64 m_pageInode = 0;
  quint64 m_device = 0;  // the folder's own
  quint64 m_inode = 0;
  // The page's list, as it was found, was made in another folder: this one
  // is not pruned on its account.
  bool m_bListElsewhere = false;
  bool m_bMadeFolder = false;
  qint64 m_readBudget = kBaseReadBudget;
  mutable qint64 m_read = 0;
  mutable QString m_budgetWarning;
};
