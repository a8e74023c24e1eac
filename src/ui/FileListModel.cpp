#include "ui/FileListModel.h"

#include <QFile>

int CFileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const QByteArray& entry = m_entries[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) return QFile::decodeName(entry);
  if (role == kEntryRole) return entry;
  return QVariant();
}

void CFileListModel::Append(const std::vector<QByteArray>& entries) {
  if (entries.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(entries.size()) - 1);
  m_entries.insert(m_entries.end(), entries.begin(), entries.end());
  endInsertRows();
}

void CFileListModel::Clear() {
  if (m_entries.empty()) return;
  beginResetModel();
  m_entries.clear();
  m_entries.shrink_to_fit();
  endResetModel();
}
