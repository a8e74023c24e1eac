/*
 * Ties each stored page setting to its member through one table, which loading and storing share,
 * and checks the stored page size before use.
 */
#include "page/PageSettings.h"

#include "platform/Profile.h"

// Built at the first call and kept for the whole run, so the reference stays valid. A new setting
// needs a row here to be both loaded and stored.
const std::vector<SStoredValue<SPageSettings>>& PageSettingsValues() {
  static const std::vector<SStoredValue<SPageSettings>> table = {
      StoredFlag("m_bCreateDay", 0, &SPageSettings::m_bCreateDay),
      StoredFlag("m_bRenewalDay", 0, &SPageSettings::m_bRenewalDay),
      StoredFlag("m_bSize", 0, &SPageSettings::m_bSize),
      StoredFlag("m_bThumbnail", -1, &SPageSettings::m_bThumbnail),
      StoredFlag("m_bPlayer", -1, &SPageSettings::m_bPlayer),
      StoredFlag("m_bViewer", -1, &SPageSettings::m_bViewer),
      StoredFlag("m_bTaken", -1, &SPageSettings::m_bTaken),
      StoredFlag("m_bDimensions", -1, &SPageSettings::m_bDimensions),
      StoredFlag("m_bDuration", -1, &SPageSettings::m_bDuration),
      StoredFlag("m_bAlbums", -1, &SPageSettings::m_bAlbums),
      StoredChoice("m_nFileName", 0, &SPageSettings::m_nFileName),
      StoredChoice("m_nPath", 0, &SPageSettings::m_nPath),
      StoredChoice("m_nPerPage", 0, &SPageSettings::m_nPerPage),
      StoredText("m_sPath", &SPageSettings::m_sPath),
      StoredText("m_sTitle", &SPageSettings::m_sTitle),
  };
  return table;
}

SPageSettings LoadPageSettings(const CProfileStore& profile) { return LoadStoredValues(PageSettingsValues(), profile); }

void StorePageSettings(const SPageSettings& settings, CProfileStore& profile) {
  StoreStoredValues(PageSettingsValues(), settings, profile);
}

// Ask this rather than m_nPerPage, which may hold any stored number.
int PerPageOf(const SPageSettings& settings) {
  const int perPage = settings.m_nPerPage;
  // Both limits count as valid: 100 and 100000 are returned as they are, while 99 and 100001 give
  // 0 instead of the nearest limit.
  return perPage >= kMinPerPage && perPage <= kMaxPerPage ? perPage : 0;
}
