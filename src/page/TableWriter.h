#pragma once

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "page/FileKind.h"
#include "page/FolderLinkCache.h"
#include "page/PageSettings.h"
#include "platform/CodePage.h"
#include "platform/LocalTime.h"

struct SEntryMedia;
struct SFileStatus;
struct SMediaFacts;

// What the first row shows of an entry: its kind decides, unless a file was
// made to stand in for it. A new form is one more value here, decided in
// CellFormOf, and one more case in AppendFirstRow.
enum class ECellForm { Picture, SizedPicture, PlayLink, SoundPlayer, VideoPlayer, OpenLink };

ECellForm CellFormOf(EFileKind kind, const SEntryMedia* media);

// Which rows every table has. Styles and flags other than the ones named
// here show nothing.
struct SRowChoices {
  explicit SRowChoices(const SPageSettings& settings)
      : m_bName(settings.m_nFileName == 0 || settings.m_nFileName == 1),
        m_bFullPath(settings.m_nFileName == 1),
        m_bSize(settings.m_bSize == 1),
        m_bCreated(settings.m_bCreateDay == 1),
        m_bUpdated(settings.m_bRenewalDay == 1),
        m_bTaken(settings.m_bTaken == 1),
        m_bDimensions(settings.m_bDimensions == 1),
        m_bDuration(settings.m_bDuration == 1) {}
  // The details of the file's status.
  bool AnyDetail() const { return m_bSize || m_bCreated || m_bUpdated; }
  // The facts of the file's content, which the media give.
  bool AnyFact() const { return m_bTaken || m_bDimensions || m_bDuration; }

  bool m_bName;
  bool m_bFullPath;  // the name row shows the whole entry, not its file name
  bool m_bSize, m_bCreated, m_bUpdated;
  bool m_bTaken, m_bDimensions, m_bDuration;
};

// One entry of the list as its table shows it.
struct SEntry {
  const QByteArray& m_path;
  const QByteArray& m_name;  // FileNameOf the path
  const QByteArray& m_link;  // before it is made fit for the page
  EFileKind m_kind;
  ECellForm m_form;
  const SEntryMedia* m_media;  // null without media
};

// Appends one table per entry, in the page's format.
class CTableWriter {
 public:
  CTableWriter(CPageEncoder& encoder, const ILocalTime& localTime, const SRowChoices& rows, QByteArray& page,
               CFolderLinkCache& mediaLinks, bool bAbsolute, bool bLazyPictures = false);
  // `status` is null when the entry's status could not be read.
  void AppendTable(const SEntry& entry, const SFileStatus* status);

 private:
  // The page's fixed texts, converted once per page.
  struct SFixedTexts {
    explicit SFixedTexts(CPageEncoder& encoder);
    QByteArray m_play, m_open, m_size, m_created, m_updated, m_taken, m_dimensions, m_by, m_duration;
  };
  // The end of the page, where one table is put together before it goes into
  // the page in one piece. The page's own append is a call out of line that
  // checks for sharing and overlap each time; for the thirty or so pieces of
  // every table that was a third of the whole build.
  class CPageText {
   public:
    explicit CPageText(QByteArray& page) : m_page(page) {}

    void append(QByteArrayView bytes) { append(bytes.data(), bytes.size()); }
    void append(const char* bytes, qsizetype length) {
      const size_t size = static_cast<size_t>(length);
      if (size > m_room.size() - m_used) m_room.resize(std::max(2 * m_room.size(), m_used + size));
      memcpy(m_room.data() + m_used, bytes, size);
      m_used += size;
    }
    void AppendNumber(qint64 number) {
      char digits[24];
      const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
      append(digits, end.ptr - digits);
    }
    void Flush() {
      m_page.append(m_room.data(), static_cast<qsizetype>(m_used));
      m_used = 0;
    }

   private:
    QByteArray& m_page;
    std::vector<char> m_room = std::vector<char>(4096);
    size_t m_used = 0;
  };

  // Files of one folder often share their dates to the second; formatting the
  // same time again would only repeat the time-zone lookup.
  struct SDateCache {
    const QByteArray& Format(const ILocalTime& localTime, qint64 seconds) {
      if (!m_bValid || seconds != m_seconds) {
        m_text = localTime.FormatDate(seconds);
        m_seconds = seconds;
        m_bValid = true;
      }
      return m_text;
    }
    bool m_bValid = false;
    qint64 m_seconds = 0;
    QByteArray m_text;
  };

  // m_pageLink for the entry.
  void MakePageLink(const SEntry& entry);
  // The cells of the entry's info row, which the upper rows span once a
  // fact may be shown; 0 for none.
  int InfoCellsOf(const SFileStatus* status, const SMediaFacts* facts) const;
  // The opening of a cell of the upper rows, up to its content.
  void AppendWideCellOpen();
  void AppendFirstRow(const SEntry& entry);
  void AppendNameRow(const SEntry& entry);
  void AppendInfoRow(const SFileStatus* status, const SMediaFacts* facts);
  void AppendFactCells(const SMediaFacts& facts);
  void AppendLink(const QByteArray& text);
  const QByteArray& KindLink(EFileKind kind) const;
  // The picture shown at its size and linked to the original. Its file is
  // linked like the entry: by the same style, made fit for the page.
  void AppendSizedPicture(const SEntryMedia& media);
  // A file made for the entry, linked like the entry: by the same style,
  // made fit for the page. An empty path is the entry's own file.
  void AppendMediaLink(const QByteArray& path);
  // The width and height attributes' values, from `" width="` on.
  void AppendSize(const SEntryMedia& media);
  void AppendVideoPlayer(const SEntryMedia& media);
  void AppendDateCell(const QByteArray& label, const QByteArray& date);
  // A number of at least `digits` digits, with zeros in front.
  void AppendPadded(qint64 number, int digits);

  CPageEncoder& m_encoder;
  const ILocalTime& m_localTime;
  const SRowChoices& m_rows;
  const SFixedTexts m_fixed;
  CPageText m_page;
  CFolderLinkCache& m_mediaLinks;
  bool m_bAbsolute;
  bool m_bLazyPictures;
  // What the upper rows of the table being written span; 0 for the page's
  // usual three.
  int m_nColumns = 0;
  QByteArray m_pageLink;
  QByteArray m_folderPart;      // the last link's part before the name
  QByteArray m_pageFolderPart;  // and that part fit for the page
  QByteArray m_scratch;  // a text made fit for the page, before it goes in
  SDateCache m_createdDates;
  SDateCache m_updatedDates;
};
