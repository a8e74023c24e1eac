#include "ui/JapaneseFileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {

// Qt's own dialog names the kinds of file in English, which its translations
// do not reach, and writes the dates in the locale's form, English under
// C.UTF-8. Like every other text of the program they are Japanese here.
class CJapaneseFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  static constexpr int kSizeColumn = 1;
  static constexpr int kTypeColumn = 2;
  static constexpr int kDateColumn = 3;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files || role != Qt::DisplayRole || (index.column() != kTypeColumn && index.column() != kDateColumn))
      return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == kDateColumn)
      return QLocale(QLocale::Japanese, QLocale::Japan).toString(info.lastModified(), QLocale::ShortFormat);
    if (info.isDir()) return QStringLiteral("フォルダー");
    return info.suffix().isEmpty() ? QStringLiteral("ファイル") : info.suffix() + QStringLiteral(" ファイル");
  }
};

}  // namespace

void CJapaneseFileDialog::Prepare(QFileDialog* dialog) {
  dialog->setProxyModel(new CJapaneseFileColumns(dialog));
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  const QFontMetrics metrics(view->font());
  const int padding = 2 * metrics.averageCharWidth();
  const QString widestDate = QStringLiteral("8888/88/88 88:88");
  view->header()->resizeSection(CJapaneseFileColumns::kDateColumn, metrics.horizontalAdvance(widestDate) + padding);
  // Sizes as Qt writes them, "1023.99 KiB" the widest, shown whole.
  view->header()->resizeSection(CJapaneseFileColumns::kSizeColumn,
                                metrics.horizontalAdvance(QStringLiteral("8888.88 KiB")) + padding);
  view->header()->resizeSection(CJapaneseFileColumns::kTypeColumn,
                                metrics.horizontalAdvance(QStringLiteral("html ファイル")) + padding);
}
