#pragma once

#include <QString>
#include <vector>

#include "platform/StoredValue.h"

// What the settings dialog yields for one page job. The link style and the
// file-name style are -1 when no button of their group is selected.
struct SPageSettings {
  QString m_sPath;
  int m_nPath = 0;       // 0 relative, 1 absolute
  QString m_sTitle;
  int m_nFileName = 0;   // 0 name only, 1 full path, 2 not shown
  int m_bSize = 0;
  int m_bCreateDay = 0;
  int m_bRenewalDay = 0;
  int m_bThumbnail = 0;          // pictures as thumbnails linked to the originals
  int m_bPlayer = 0;             // sound and video with players on the page
  int m_bViewer = 0;             // search, sort and a picture viewer on the page
  int m_nThumbnailSize = 320;    // the box a thumbnail fits, in pixels; not stored
  int m_nPerPage = 0;            // entries to a page, 0 for one page of all
  // The facts row's cells, read from the files' content.
  int m_bTaken = 0;       // the day a picture was taken
  int m_bDimensions = 0;  // a picture's or a video's size in pixels
  int m_bDuration = 0;    // a sound's or a video's length
  int m_bAlbums = 0;      // a page of its own for each dropped folder and each folder below it

  bool AnyFact() const { return m_bTaken == 1 || m_bDimensions == 1 || m_bDuration == 1; }
};

// The entries a page of a set holds, from kMinPerPage to kMaxPerPage; 0,
// for one page of all, also for a stored value out of that range.
constexpr int kMinPerPage = 100;
constexpr int kMaxPerPage = 100000;
// What the settings dialog's field shows when the box is first ticked.
constexpr int kFirstPerPage = 1000;
int PerPageOf(const SPageSettings& settings);

// The stored values, in the order they are read and written.
const std::vector<SStoredValue<SPageSettings>>& PageSettingsValues();
SPageSettings LoadPageSettings(const CProfileStore& profile);
// Leaves the syncing to the caller, who may write more first.
void StorePageSettings(const SPageSettings& settings, CProfileStore& profile);
