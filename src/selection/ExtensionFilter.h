#pragma once

#include <QByteArray>
#include <array>

#include "selection/MainChoices.h"

class IMessageBox;

// Which extensions a drop accepts, from the type boxes, the all box and the
// other field. Extensions and the other field are UTF-8 bytes.
class CExtensionFilter {
 public:
  static constexpr int kMaxCommas = 999;
  static constexpr int kTableSize = 1001;

  // Rebuilds the accepted text from the boxes and the other field.
  void RefreshFilter(const SMainChoices& choices);
  // The seven type boxes and the other field take input only while this holds.
  bool TypeControlsEnabled() const { return m_bEx_All != 1; }

  // Splits the accepted text into the table. With 1000 commas or more it shows
  // both messages and returns 0.
  int SplitExtensionTable(IMessageBox& messageBox);
  int AcceptsExtension(QByteArray extension) const;

  const QByteArray& AcceptedExtensions() const { return m_acceptedExtensions; }
  const QByteArray& TableEntry(int index) const { return m_extensionTable[index]; }

 private:
  QByteArray m_acceptedExtensions;
  std::array<QByteArray, kTableSize> m_extensionTable;
  int m_bEx_All = 0;
};
