#pragma once

#include <QByteArray>

#include "page/FileKind.h"

struct SEntryMedia;
struct SFileStatus;

// What the builder knows of one entry once its table is written.
struct SEntryFacts {
  const QByteArray& m_path;      // the entry as listed
  qsizetype m_nameStart;         // where its file name starts in the path
  EFileKind m_kind;
  const SFileStatus* m_status;   // null when it could not be read
  const SEntryMedia* m_media;    // null without media
};

// Takes the facts of every entry the builder puts on its page, in the
// page's order.
class IEntryFacts {
 public:
  virtual ~IEntryFacts() = default;
  virtual void AddEntry(const SEntryFacts& facts) = 0;
};
