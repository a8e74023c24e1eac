#pragma once

#include <QString>

class CProfileStore;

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
};

SPageSettings LoadPageSettings(const CProfileStore& profile);
void StorePageSettings(const SPageSettings& settings, CProfileStore& profile);
