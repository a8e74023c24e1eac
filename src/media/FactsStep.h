#pragma once

#include <QHash>
#include <QSet>

#include "media/FactsRecord.h"
#include "media/MediaStep.h"

class CCompanionFolder;
class IFactsReader;

// Which facts the page shows.
struct SFactsWanted {
  bool m_bTaken = false;
  bool m_bDimensions = false;
  bool m_bDuration = false;

  // Whether a file of `kind` has any fact asked for.
  bool AnyOf(EFileKind kind) const;
};

// What each entry's content says of it, read by the reader once and kept in
// the folder: one file holds a record for each of the page's sources, under
// the key the source's stamp gives, so that a later run over unchanged
// sources finds every record there and opens no source at all. A source
// whose facts cannot be read has a record that says so, and so has one of a
// kind with no facts asked for: neither is opened again until it changes.
// The file is named after its text, so a run with the same records keeps it
// and writes nothing; one with other records writes a file of its own, and
// the earlier one goes once no page uses it. One file for the page rather
// than one a source, as a page of many documents would otherwise leave a
// file of a few bytes, and a block of the disk, for each of them.
class CFactsStep : public IMediaStep {
 public:
  // Without `bKeep` the facts are read and no record is written or looked
  // for, as for a page with no folder beside it. threads 0 means one per
  // core.
  CFactsStep(IFactsReader& reader, CCompanionFolder& folder, const SFactsWanted& wanted, bool bKeep, int threads = 0);

  // Every entry: its kind is known only from its content, which a record
  // keeps.
  bool Handles(EFileKind) const override { return true; }
  // Each result holds facts alone, for the entry's form to take from
  // whatever other step made it; facts not asked for are left unknown.
  IEntryMedia::EEnd Run(const std::vector<QByteArray>& sources, const std::vector<QByteArray>& listed,
                        IProgressWindow& progress, int firstPosition, int lastPosition, std::vector<SMadeMedia>* made,
                        QString* reason) override;

  // Reads what earlier runs of the page kept, in the files its list names;
  // Run does it first where it was not done.
  void Load();
  // What an earlier run found the content of `source` to be, unchanged
  // since, so the kind is known without opening it. False where no record
  // says. Safe from several threads at once once loaded.
  bool KnownKind(const QByteArray& source, EFileKind* kind) const;

  static constexpr const char* kSuffix = "facts";
  // What a record's name is made from besides its source.
  static constexpr const char* kVariant = "facts";
  // A facts file larger than this is no file of ours: some four million
  // records.
  static constexpr qint64 kMostFactsBytes = qint64(256) << 20;

  // The name of the facts file holding `text`.
  static QByteArray NameOf(const QByteArray& text);

 private:
  // As long as the keys of the folder's other derived names.
  static constexpr int kKeyBytes = 16;

  IFactsReader& m_reader;
  CCompanionFolder& m_folder;
  SFactsWanted m_wanted;
  bool m_bKeep;
  int m_nThreads;
  bool m_bLoaded = false;
  // The records found, by their sources' keys, and the facts files that
  // still hold the text their name was made from: a run whose records are
  // the same keeps such a file as it is.
  QHash<QByteArray, SFactsRecord> m_found;
  QSet<QByteArray> m_whole;
};
