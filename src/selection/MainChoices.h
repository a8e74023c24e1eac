#pragma once

#include <QString>
#include <vector>

#include "platform/StoredValue.h"

// The main window's stored choices. A flag is 1 when its box is ticked.
struct SMainChoices {
  int m_bEx_All = 0;
  int m_bEx_gif = 0;
  int m_bEx_html = 0;
  int m_bEx_jpg = 0;
  int m_bEx_mid = 0;
  int m_bEx_mov = 0;
  int m_bEx_mp3 = 0;
  int m_bEx_mpg = 0;
  int m_bFile_SubAll = 0;
  QString m_sEx_other;
};

// The stored values, in the order they are read and written.
const std::vector<SStoredValue<SMainChoices>>& MainChoiceValues();
SMainChoices LoadMainChoices(const CProfileStore& profile);
// Leaves the syncing to the caller, who may write more first.
void StoreMainChoices(const SMainChoices& choices, CProfileStore& profile);
