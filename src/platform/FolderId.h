#pragma once

#include <QtGlobal>
#include <functional>

// Identifies a folder on its device, so a scan can tell when a link leads
// into a folder it has already been through.
struct SFolderId {
  quint64 m_device = 0;
  quint64 m_inode = 0;
  bool operator==(const SFolderId& other) const { return m_device == other.m_device && m_inode == other.m_inode; }
};

struct SFolderIdHash {
  size_t operator()(const SFolderId& id) const {
    return std::hash<quint64>()(id.m_inode * 0x9E3779B97F4A7C15ull ^ id.m_device);
  }
};
