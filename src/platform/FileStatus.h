#pragma once

#include <QtGlobal>

struct SFileStatus {
  qint64 m_size = 0;
  qint64 m_ctime = 0;  // birth time where the file system keeps one, else last write
  qint64 m_mtime = 0;
};
