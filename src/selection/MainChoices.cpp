#include "selection/MainChoices.h"

#include "platform/Profile.h"

SMainChoices LoadMainChoices(const CProfileStore& profile) {
  SMainChoices choices;
  choices.m_bEx_All = profile.ReadFlag("m_bEx_All", 1);
  choices.m_bEx_gif = profile.ReadFlag("m_bEx_gif", 1);
  choices.m_bEx_html = profile.ReadFlag("m_bEx_html", 1);
  choices.m_bEx_jpg = profile.ReadFlag("m_bEx_jpg", 0);
  choices.m_bEx_mid = profile.ReadFlag("m_bEx_mid", 1);
  choices.m_bEx_mov = profile.ReadFlag("m_bEx_mov", 1);
  choices.m_bEx_mp3 = profile.ReadFlag("m_bEx_mp3", 1);
  choices.m_bEx_mpg = profile.ReadFlag("m_bEx_mpg", 1);
  choices.m_bFile_SubAll = profile.ReadFlag("m_bFile_SubAll", 0);
  choices.m_sEx_other = profile.ReadText("m_sEx_other");
  return choices;
}

void StoreMainChoices(const SMainChoices& choices, CProfileStore& profile) {
  profile.WriteFlag("m_bEx_All", choices.m_bEx_All);
  profile.WriteFlag("m_bEx_gif", choices.m_bEx_gif);
  profile.WriteFlag("m_bEx_html", choices.m_bEx_html);
  profile.WriteFlag("m_bEx_jpg", choices.m_bEx_jpg);
  profile.WriteFlag("m_bEx_mid", choices.m_bEx_mid);
  profile.WriteFlag("m_bEx_mov", choices.m_bEx_mov);
  profile.WriteFlag("m_bEx_mp3", choices.m_bEx_mp3);
  profile.WriteFlag("m_bEx_mpg", choices.m_bEx_mpg);
  profile.WriteFlag("m_bFile_SubAll", choices.m_bFile_SubAll);
  profile.WriteText("m_sEx_other", choices.m_sEx_other);
  profile.Sync();
}
