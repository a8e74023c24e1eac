#pragma once

#include <QByteArray>

// One name a folder holds, as a scan reads it.
struct SFolderEntry {
  QByteArray m_name;
  bool m_bFolder = false;  // following links; a broken link is a file
};
