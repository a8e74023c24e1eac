/*
 * Builds a comma-separated text of accepted extensions from the choices, splits it into a table
 * and matches a file's extension against that table. A refresh changes only the text and the all
 * flag, so the split must run again before lookups see the new extensions. With the all flag at 1
 * the table is not consulted.
 */
#include "selection/ExtensionFilter.h"

#include "platform/MessageBox.h"
#include "platform/SystemTexts.h"

void CExtensionFilter::RefreshFilter(const SMainChoices& choices) {
  // The order of the texts is the order of the table, not of the boxes.
  m_acceptedExtensions.clear();
  // Each box's text ends in a comma, so whatever follows, the other field included, starts a new
  // entry.
  if (choices.m_bEx_gif == 1) m_acceptedExtensions.append("gif,");
  if (choices.m_bEx_html == 1) m_acceptedExtensions.append("htm,html,");
  if (choices.m_bEx_jpg == 1) m_acceptedExtensions.append("jpg,jpeg,");
  if (choices.m_bEx_mid == 1) m_acceptedExtensions.append("mid,midi,");
  if (choices.m_bEx_mov == 1) m_acceptedExtensions.append("mov,move,");
  if (choices.m_bEx_mp3 == 1) m_acceptedExtensions.append("mp3,");
  if (choices.m_bEx_mpg == 1) m_acceptedExtensions.append("mpg,mpeg,");
  m_acceptedExtensions.append(choices.m_sEx_other.toUtf8());
  m_bEx_All = choices.m_bEx_All;
}

int CExtensionFilter::SplitExtensionTable(IMessageBox& messageBox) {
  int k = 0;
  m_extensionTable[0].clear();
  for (const char byte : m_acceptedExtensions) {
    if (byte != ',') {
      m_extensionTable[k].append(byte);
      continue;
    }
    if (++k > kMaxCommas) {
      messageBox.Show(QString::fromUtf8(SystemTexts::kTooManyExtensions),
                      QString::fromUtf8(SystemTexts::kCaptionError2), EMessageButtons::Ok);
      messageBox.Show(QString::fromUtf8(SystemTexts::kTooManyExtensionsRemedy),
                      QString::fromUtf8(SystemTexts::kCaptionRemedy), EMessageButtons::Ok);
      return 0;
    }
    m_extensionTable[k].clear();
  }
  // The empty entry ends the search in AcceptsExtension and hides leftovers of a longer earlier
  // split; with 999 commas k + 1 is 1000, the last index.
  m_extensionTable[k + 1].clear();
  return 1;
}

int CExtensionFilter::AcceptsExtension(QByteArray extension) const {
  if (m_bEx_All == 1) return 1;
  // ASCII only: the bytes of a multibyte character are all above 0x7F.
  extension = extension.toLower();
  if (m_extensionTable[0].isEmpty()) return 0;
  int i = 0;
  while (i < kTableSize - 1) {
    if (m_extensionTable[i] == extension) return 1;
    ++i;
    if (m_extensionTable[i].isEmpty()) break;
  }
  return 0;
}
