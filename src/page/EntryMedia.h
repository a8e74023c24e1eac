#pragma once

#include <QByteArray>

#include "page/MediaFacts.h"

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
  // What the entry's content says of it, where the settings ask for facts;
  // whatever the form above.
  SMediaFacts m_facts;
  // A sound's or a video's tags, where the settings ask for any fact.
  SMediaTags m_tags;
};
