#pragma once

#include <QByteArray>
#include <cstddef>
#include <vector>

class IProgressWindow;

// How the first row shows an entry for which a file was made to stand in
// for its own on the page.
enum class EMediaForm {
  Own,           // nothing made: the entry's own cell as without media
  SizedPicture,  // a picture of the given size, linked to the original or its view copy
  Player,        // a player of the file, then the link to the original
};

struct SEntryMedia {
  EMediaForm m_form = EMediaForm::Own;
  // The file the cell shows, a full path; empty for the entry's own file.
  QByteArray m_path;
  int m_nWidth = 0;
  int m_nHeight = 0;
  // A video player's poster picture, a full path; the size is the player's.
  QByteArray m_poster;
  // A picture's copy that browsers show, where they cannot show the
  // picture itself: what its thumbnail links to. A full path.
  QByteArray m_view;
};

// Files made for a page's entries before its tables are written: the
// builder has them made under its progress window, then reads what each
// entry shows.
class IEntryMedia {
 public:
  enum class EEnd { Done, Cancelled, Failed };

  virtual ~IEntryMedia() = default;
  // Makes or finds the files for the list, moving the bar from 0 to
  // `lastPosition` and watching for Cancel. After Failed the page must not
  // be written.
  virtual EEnd Make(const std::vector<QByteArray>& fileList, IProgressWindow& progress, int lastPosition) = 0;
  // How many entries from the list's start have all their files: the whole
  // list after Done, fewer after Cancelled.
  virtual size_t CompleteEntries() const = 0;
  virtual const SEntryMedia& MediaOf(size_t entry) const = 0;
};
