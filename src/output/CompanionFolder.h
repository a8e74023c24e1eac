#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <set>
#include <vector>

#include "page/NewFileFolder.h"

// What a derived file's name is made from, so that a changed source gets a
// new name and an unchanged one finds its old file.
struct SSourceStamp {
  qint64 m_size = 0;
  qint64 m_mtimeNs = 0;  // last write, in nanoseconds since the epoch
};

// A derived file's name taken apart: KEY[_WxH].SUFFIX, with KEY 32 lower-case
// hex digits and SUFFIX lower-case letters and digits, or such a suffix after
// "poster." for a video's poster ("jpg", "poster.jpg").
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
// Pages whose names differ only in their extension (index.htm, index.html)
// share one folder, so each page keeps a hidden list of the names it uses
// there, and a file goes only once no page that exists lists it.
class CCompanionFolder : public INewFileFolder {
 public:
  // Holding this file makes a folder one of these: the scan leaves it alone.
  static constexpr const char* kMarkerName = ".pemtar-page-files";
  // A page's list is this and the page's file name.
  static constexpr const char* kUsesPrefix = ".pemtar-uses-";

  explicit CCompanionFolder(const QByteArray& pagePath);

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

  const QByteArray& Path() const { return m_path; }
  QByteArray PathOf(const QByteArray& name) const { return m_path + '/' + name; }
  // A reason the folder gives, as one line that names it.
  QString ReasonAt(const QString& reason) const;

  // The reason Prepare gives for a folder of the name that holds files but
  // no marker.
  static constexpr const char* kNotOurs =
      "holds files but was not made for a page by this program, so it is left alone; move it, or save the page "
      "under another name";

  // Makes the folder and its marker when they are missing; an empty folder
  // without the marker is taken too. False with the system's reason when the
  // folder cannot be written, and with kNotOurs for a folder of other files.
  bool Prepare(QString* reason);
  // The names of the derived form in the folder, in no order; false when it
  // cannot be listed, as before Prepare on a new page.
  bool ListDerived(std::vector<QByteArray>* names) const;

  // New files are hidden under a name of their own for each writer, never
  // of the derived form, and different on every call, also across threads
  // and processes.
  bool Create(const QByteArray& name, SNewFile* file, QString* reason) override;
  bool Publish(SNewFile* file, const QByteArray& name, QString* reason) override;
  void Discard(SNewFile* file) override;
  // Puts the folder's names on the disk, so a page put in place after it
  // never names a file that a crash could lose.
  bool Flush(QString* reason) const;

  // The page's list, before the page is put in place: `used` and, since the
  // previous page stands until then, every name the list already holds.
  // Then Flush. False with the system's reason.
  bool RecordUses(const std::set<QByteArray>& used, QString* reason);
  // The name of the page's list in the folder.
  QByteArray UsesName() const;

  // Once the page is in place: its list becomes `used`; then the derived
  // files that neither `used` nor the list of any page that exists names
  // are removed, with the lists of pages that are gone and the temporary
  // files that a stopped run left. Nothing else in the folder is touched,
  // nothing at all in a folder without the marker, and no derived file
  // while a list cannot be read. Returns how many files were removed.
  int Prune(const std::set<QByteArray>& used);

 private:
  struct SUses {
    QByteArray m_page;  // the page's file name; empty when the list names none
    std::set<QByteArray> m_names;
  };

  static bool IsLeftTemporary(const QByteArray& name);
  bool HoldsMarker() const;
  bool IsEmptyFolder(QString* reason) const;
  // False with errno's value in `error`; ENOENT for a list that is missing.
  bool ReadUses(const QByteArray& name, SUses* uses, int* error) const;
  bool WriteUses(const std::set<QByteArray>& names, QString* reason);
  QByteArray TemporaryNameFor(const QByteArray& name) const;
  bool PageExists(const QByteArray& page) const;

  QByteArray m_path;
  QByteArray m_pageFolder;  // the page's own folder, with its slash; empty for the current one
  QByteArray m_pageName;
};
