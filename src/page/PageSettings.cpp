#include "page/PageSettings.h"

#include "platform/Profile.h"

SPageSettings LoadPageSettings(const CProfileStore& profile) {
  SPageSettings settings;
  settings.m_bCreateDay = profile.ReadFlag("m_bCreateDay", 0);
  settings.m_bRenewalDay = profile.ReadFlag("m_bRenewalDay", 0);
  settings.m_bSize = profile.ReadFlag("m_bSize", 0);
  settings.m_bThumbnail = profile.ReadFlag("m_bThumbnail", -1);
  settings.m_bPlayer = profile.ReadFlag("m_bPlayer", -1);
  settings.m_nFileName = profile.ReadInt("m_nFileName", 0);
  settings.m_nPath = profile.ReadInt("m_nPath", 0);
  settings.m_sPath = profile.ReadText("m_sPath");
  settings.m_sTitle = profile.ReadText("m_sTitle");
  return settings;
}

void StorePageSettings(const SPageSettings& settings, CProfileStore& profile) {
  profile.WriteFlag("m_bCreateDay", settings.m_bCreateDay);
  profile.WriteFlag("m_bRenewalDay", settings.m_bRenewalDay);
  profile.WriteFlag("m_bSize", settings.m_bSize);
  profile.WriteFlag("m_bThumbnail", settings.m_bThumbnail);
  profile.WriteFlag("m_bPlayer", settings.m_bPlayer);
  profile.WriteInt("m_nFileName", settings.m_nFileName);
  profile.WriteInt("m_nPath", settings.m_nPath);
  profile.WriteText("m_sPath", settings.m_sPath);
  profile.WriteText("m_sTitle", settings.m_sTitle);
  profile.Sync();
}
