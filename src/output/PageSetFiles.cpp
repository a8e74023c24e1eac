/*
 * Builds the pages of a set one at a time and puts them in place together at the end. The first
 * page goes to the save path through the page writer; the others become files of the companion
 * folder, unpublished until the whole set is built. StartPage picks the sink a page's text flows
 * into, and EndPage takes the rest and seals the file. CanPublish must then pass before Publish,
 * and the caller finishes the first page last. After HoldAgainst the same calls write nothing: the
 * text is compared with the set already standing.
 */
#include "output/PageSetFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "media/CompanionFolder.h"
#include "media/PageMedia.h"
#include "output/PageWriter.h"
#include "output/ViewerFiles.h"
#include "platform/SystemReason.h"

CPageSetFiles::CPageSetFiles(const QByteArray& savePath, CPageWriter& writer, CPageMedia& media,
                             CViewerFiles* viewer)
    : m_savePath(savePath),
      m_folderPath(CCompanionFolder::FolderFor(savePath)),
      m_writer(writer),
      m_media(media),
      m_pViewer(viewer) {}

// Gives up what a failed or cancelled build left behind: the page still open and the sealed ones
// that still have a temporary name.
CPageSetFiles::~CPageSetFiles() {
  CCompanionFolder& folder = m_media.Folder();
  if (m_open.m_fd >= 0 || !m_open.m_temporary.isEmpty()) folder.Discard(&m_open);
  for (auto& [file, name] : m_files)
    if (!file.m_temporary.isEmpty()) folder.Discard(&file);
}

qint64 CPageSetFiles::Generation() const {
  // Zero means not chosen yet. The first call settles the number, so links and file names made
  // later agree with it. If the folder cannot be prepared, 1 only lets the first page go on;
  // StartPage reports the failure at the next page.
  if (m_generation == 0) {
    // The first page links the others before they are begun: the folder is
    // held from the first name on, so the set's generation stays its own.
    QString reason;
    m_generation = m_media.PrepareFolder(&reason) ? m_media.Folder().NextGeneration(m_savePath) : 1;
  }
  return m_generation;
}

// Indexes count from 0 and names from 1: index 1 is named as page 2.
QByteArray CPageSetFiles::NameOf(int index) const {
  if (!m_album.isEmpty()) return CCompanionFolder::AlbumPageName(m_album, index + 1, Generation(), m_savePath);
  return CCompanionFolder::PageName(index + 1, Generation(), m_savePath);
}

// Must come before the first name is asked for: with the generation set, Generation takes no new
// one and the names come out as those of the standing set.
void CPageSetFiles::HoldAgainst(qint64 generation) {
  m_generation = generation;
  m_bHolding = true;
}

QByteArray CPageSetFiles::PathOf(int index) const {
  if (IsFirst(index)) return m_savePath;
  return m_folderPath + '/' + NameOf(index);
}

QByteArray CPageSetFiles::AlbumPath(const QByteArray& key) const {
  if (key.isEmpty()) return m_savePath;
  return m_folderPath + '/' + CCompanionFolder::AlbumPageName(key, 1, Generation(), m_savePath);
}

bool CPageSetFiles::Fail(const QString& reason) {
  m_reason = reason;
  return false;
}

bool CPageSetFiles::StartPage(int index, SPageStart* start) {
  start->m_path = PathOf(index);
  if (m_pViewer) {
    m_pViewer->Data().StartPage(start->m_path);
    start->m_headLines = m_pViewer->HeadLines(start->m_path);
  }
  if (m_bHolding) {
    int fd = -1;
    // O_NONBLOCK keeps a pipe at the save path from blocking the open, and the type is checked on
    // the descriptor, so it is the opened file that is judged.
    if (IsFirst(index)) {
      // The save path is the user's to change: only a plain file is read.
      fd = open(m_savePath.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      struct stat status;
      if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        fd = -1;
      }
    } else {
      QString reason;
      if (m_media.PrepareFolder(&reason)) fd = m_media.Folder().OpenOwnFile(NameOf(index));
      m_heldNames.insert(NameOf(index));
    }
    m_held.Reset(fd);
    start->m_pSink = &m_held;
    // One page that cannot be opened settles the comparison: false ends the build without a
    // reason, and the caller builds the set anew.
    if (fd < 0) m_bHeldAll = false;
    return m_bHeldAll;
  }
  if (IsFirst(index)) {
    // Without a sink the whole page arrives as the rest in EndPage.
    start->m_pSink = m_writer.TakesAhead() ? &m_writer : nullptr;
    return true;
  }
  QString reason;
  // The folder may be ready already, and held, for the media.
  if (!m_media.PrepareFolder(&reason)) return Fail(reason);
  CCompanionFolder& folder = m_media.Folder();
  const QByteArray name = NameOf(index);
  if (!folder.Create(name, &m_open, &reason)) return Fail(folder.ReasonAt(reason));
  m_openName = name;
  m_sink.m_fd = m_open.m_fd;
  m_sink.m_error = 0;
  start->m_pSink = &m_sink;
  return true;
}

bool CPageSetFiles::CFileSink::Take(const char* data, qsizetype length) {
  // A write may take only part: if 4 of 10 bytes go, the next call offers the remaining 6. A write
  // of nothing counts as a full disk, since Reason reads an error of 0 as none.
  for (qsizetype done = 0; done < length;) {
    const ssize_t written = write(m_fd, data + done, static_cast<size_t>(length - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      m_error = written < 0 ? errno : ENOSPC;
      return false;
    }
    done += written;
  }
  return true;
}

bool CPageSetFiles::EndPage(int index, const QByteArray& rest) {
  if (m_bHolding) {
    if (!m_held.Take(rest) || !m_held.End()) m_bHeldAll = false;
    return m_bHeldAll;
  }
  if (IsFirst(index)) {
    if (!m_writer.TakesAhead()) {
      m_firstRest = rest;
      return true;
    }
    // Taken now, Finish only puts the page in place: nothing it does after
    // the others are named can be cancelled.
    return m_writer.Take(rest.constData(), rest.size()) || Fail(QString());
  }
  CCompanionFolder& folder = m_media.Folder();
  const QByteArray name = m_openName;
  // No Fail here: Reason words this one from the sink's error and the open page's name.
  if (!m_sink.Take(rest.constData(), rest.size())) return false;
  QString reason;
  if (!folder.Seal(&m_open, &reason)) {
    m_open = SNewFile();
    return Fail(folder.ReasonAt(reason));
  }
  m_files.emplace_back(m_open, name);
  // The list has the file now; emptying m_open keeps the destructor from discarding it twice.
  m_open = SNewFile();
  return true;
}

QString CPageSetFiles::Reason() const {
  if (!m_reason.isEmpty() || m_sink.m_error == 0) return m_reason;
  return m_media.Folder().ReasonAt(QFile::decodeName(m_openName) + QStringLiteral(": ") + SystemReason(m_sink.m_error));
}

std::set<QByteArray> CPageSetFiles::Names() const {
  if (m_bHolding) return m_heldNames;
  std::set<QByteArray> names;
  for (const auto& [file, name] : m_files) names.insert(name);
  return names;
}

// Looks at every name before the first is used, so a name already taken stops the set while
// nothing is in place.
bool CPageSetFiles::CanPublish(QString* reason) const {
  CCompanionFolder& folder = m_media.Folder();
  for (const auto& [file, name] : m_files) {
    QString failure;
    if (!folder.IsUnused(name, false, &failure)) {
      if (reason) *reason = folder.ReasonAt(failure);
      return false;
    }
  }
  return true;
}

bool CPageSetFiles::Publish(QString* reason) {
  CCompanionFolder& folder = m_media.Folder();
  QString failure;
  // The contents are synced before any page gets its name, so a name does not appear ahead of its
  // text.
  if (!m_files.empty() && !folder.SyncSealed(&failure)) {
    if (reason) *reason = folder.ReasonAt(failure);
    return false;
  }
  for (auto& [file, name] : m_files) {
    if (!folder.Publish(&file, name, &failure)) {
      if (reason) *reason = folder.ReasonAt(failure);
      return false;
    }
  }
  // A set of one page made no files here, so the folder is left alone.
  if (m_files.empty() || folder.Flush(&failure)) return true;
  if (reason) *reason = folder.ReasonAt(failure);
  return false;
}
