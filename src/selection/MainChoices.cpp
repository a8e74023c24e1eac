/*
 * Ties the main window's choices to named stored values through one table. Loading and storing
 * both go by that table, so a field added to the struct is kept only once it has a row here.
 */
#include "selection/MainChoices.h"

#include "platform/Profile.h"

const std::vector<SStoredValue<SMainChoices>>& MainChoiceValues() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const std::vector<SStoredValue<SMainChoices>> table = {
      StoredFlag("m_bEx_All", 1, &SMainChoices::m_bEx_All),
      StoredFlag("m_bEx_gif", 1, &SMainChoices::m_bEx_gif),
      StoredFlag("m_bEx_html", 1, &SMainChoices::m_bEx_html),
      StoredFlag("m_bEx_jpg", 0, &SMainChoices::m_bEx_jpg),
      StoredFlag("m_bEx_mid", 1, &SMainChoices::m_bEx_mid),
      StoredFlag("m_bEx_mov", 1, &SMainChoices::m_bEx_mov),
      StoredFlag("m_bEx_mp3", 1, &SMainChoices::m_bEx_mp3),
      StoredFlag("m_bEx_mpg", 1, &SMainChoices::m_bEx_mpg),
      StoredFlag("m_bFile_SubAll", 0, &SMainChoices::m_bFile_SubAll),
      StoredText("m_sEx_other", &SMainChoices::m_sEx_other),
  };
  return table;
}

SMainChoices LoadMainChoices(const CProfileStore& profile) { return LoadStoredValues(MainChoiceValues(), profile); }

void StoreMainChoices(const SMainChoices& choices, CProfileStore& profile) {
  StoreStoredValues(MainChoiceValues(), choices, profile);
}
