/*
 * Widens each size hint to the longest entry's width while measuring each row once between model
 * resets. sizeHint has Measure take in the rows added since the last call, and both share a
 * running maximum and a count of measured rows.
 */
#include "ui/FileListDelegate.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QStyle>

CFileListDelegate::CFileListDelegate(QAbstractItemModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {
  // Entries are only appended or all cleared.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    // Both must go back together: a kept count would skip the first rows of a refilled list, and a
    // kept width would outlast its entry.
    m_nWidest = 0;
    m_nMeasured = 0;
  });
}

QSize CFileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  const int rows = m_model->rowCount();
  // With 100 rows measured and 130 in the model, this measures rows 100 to 129.
  if (m_nMeasured < rows) Measure(m_nMeasured, rows - 1, option);
  size.setWidth(std::max(size.width(), m_nWidest));
  return size;
}

void CFileListDelegate::Measure(int first, int last, const QStyleOptionViewItem& option) const {
  const QFontMetrics metrics(option.font);
  const QWidget* widget = option.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  // The item's text margin either side, as the style draws it.
  const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1);
  for (int row = first; row <= last; ++row) {
    const QString text = m_model->index(row, 0).data(Qt::DisplayRole).toString();
    m_nWidest = std::max(m_nWidest, metrics.horizontalAdvance(text) + margins);
  }
  m_nMeasured = last + 1;
}
