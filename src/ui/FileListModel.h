#pragma once

#include <QAbstractListModel>
#include <QByteArray>

#include "page/FileList.h"

// The main window's file list: entries kept as their bytes, in the order
// added, duplicates included, and shown decoded.
class CFileListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kEntryRole = Qt::UserRole;

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // One insertion for the whole batch, so a drop of many entries lays out once.
  void Append(const CFileList& entries);
  void Clear();
  const CFileList& Entries() const { return m_entries; }

 private:
  CFileList m_entries;
};
