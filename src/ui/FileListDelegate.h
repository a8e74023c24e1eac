#pragma once

#include <QStyledItemDelegate>

class QAbstractItemModel;

// Draws the file list's entries and gives each the width of the widest, so a
// list that lays out on the first entry's size alone, as the file list does
// for speed, still scrolls as far as its longest entry.
class CFileListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CFileListDelegate(QAbstractItemModel* model, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void Measure(int first, int last, const QStyleOptionViewItem& option) const;

  QAbstractItemModel* m_model;
  // Measured lazily, with the font the view draws in.
  mutable int m_nWidest = 0;
  mutable int m_nMeasured = 0;
};
