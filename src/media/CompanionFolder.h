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
// own, and two paths to one page share one list.
class CCompanionFolder : public INewFileFolder {
 public:
  static constexpr const char* kMarkerName = kPageFilesMarker;
  // Every page's list is named with this first.
  static constexpr const char* kUsesPrefix = ".pemtar-uses-";
  // A list larger than this is no list of ours.
  static constexpr qint64 kMaxUsesSize = 16 << 20;
  // What the progress window says while another run holds the folder.
  static constexpr const char* kWaitingStatus = "…待機中";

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
  // A page of a set after the first, which lives here: "page-" and its
  // number, from 2 on, with the extension of the set's first page at
  // `pagePath` ("htm" where it has none fit for a name of ours).
  static QByteArray PageName(int number, const QByteArray& pagePath);
  // False for every name not of that form; `number` takes the page's.
  static bool ParsePageName(const QByteArray& name, int* number = nullptr);
  // The page of a folder's own, with `number` from 1, which lives here
  // too: "album-", the folder's key of kAlbumKeyDigits lower-case hex
  // digits, "-" and the number from 2 on, and PageName's extension.
  static constexpr qsizetype kAlbumKeyDigits = 20;
  static QByteArray AlbumPageName(const QByteArray& key, int number, const QByteArray& pagePath);
  static bool ParseAlbumPageName(const QByteArray& name, QByteArray* key = nullptr, int* number = nullptr);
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
  // waits, with kWaitingStatus in `progress` and Cancel polled there, or,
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

  // A plain file of the folder's, of at most `most` bytes, whole; false for
  // one missing, larger, unreadable or not plain, as a link planted there.
  bool ReadOwnFile(const QByteArray& name, qint64 most, QByteArray* bytes) const;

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
  // False, with kNotPlain, when something other than a plain file holds
  // `name`, which Publish would replace.
  bool IsFreeFor(const QByteArray& name, QString* reason) const;
  static constexpr const char* kNotPlain =
      "is not a plain file, so it is left alone; remove it, or save the page under another name";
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
    std::set<QByteArray> m_names;  // of our own forms only
  };
  // Any bytes at all give a list: what is not of its form is left out.
  static SUses ParseUses(const QByteArray& text);
  static QByteArray FormatUses(const SUses& uses);

 private:
  enum class ERead { Read, Missing, NotAList, Unreadable };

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
  // `error` takes errno's value for Unreadable.
  ERead ReadPlain(const QByteArray& name, qint64 most, QByteArray* text, int* error) const;
  ERead ReadUses(const QByteArray& name, SUses* uses, int* error) const;
  bool WriteUses(const std::set<QByteArray>& names, QString* reason);
  // The name a list of this page had before lists named the page's folder.
  QByteArray OlderUsesName() const;
  QByteArray TemporaryNameFor(const QByteArray& name) const;
  bool PageExists(const SUses& uses) const;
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
  bool m_bMadeFolder = false;
};
