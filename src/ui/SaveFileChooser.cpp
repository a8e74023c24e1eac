#include "ui/SaveFileChooser.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "platform/SystemTexts.h"

namespace {

// The shown filter names keep their patterns, which say too little here: the
// HTML entry also lists *.html, and "*.*" must also list names without a dot,
// since it stands for all files.
QStringList PatternsFor(const QString& filter) {
  if (filter == QString::fromUtf8(SystemTexts::kFilterHtml)) return {QStringLiteral("*.htm"), QStringLiteral("*.html")};
  return {QStringLiteral("*")};
}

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

// Qt's own dialog, where the desktop offers none: in Japanese throughout,
// with room for a whole date and a whole size.
void MakeJapanese(QFileDialog* dialog) {
  dialog->setProxyModel(new CJapaneseFileColumns(dialog));
  auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  const QFontMetrics metrics(view->font());
  const int padding = 2 * metrics.averageCharWidth();
  const QString widestDate = QStringLiteral("8888/88/88 88:88");
  view->header()->resizeSection(CJapaneseFileColumns::kDateColumn, metrics.horizontalAdvance(widestDate) + padding);
  // Sizes as Qt writes them, "1023.99 KiB" the widest.
  view->header()->resizeSection(CJapaneseFileColumns::kSizeColumn,
                                metrics.horizontalAdvance(QStringLiteral("8888.88 KiB")) + padding);
  view->header()->resizeSection(CJapaneseFileColumns::kTypeColumn,
                                metrics.horizontalAdvance(QStringLiteral("html ファイル")) + padding);
}

}  // namespace

QString CSaveFileChooser::ChooseSavePath(const QString& currentPath, QWidget* parent) const {
  // The desktop's own dialog (the portal's, or the one its platform theme
  // gives) where it has one; Qt's otherwise. Qt's widgets exist only for its own dialog, so a native one passes
  // through the changes to them untouched.
  QFileDialog dialog(parent);
  // Qt's own dialog names itself so; a portal's takes its title from here,
  // and would have none.
  dialog.setWindowTitle(QStringLiteral("名前を付けて保存"));
  MakeJapanese(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString htmlFilter = QString::fromUtf8(SystemTexts::kFilterHtml);
  dialog.setNameFilters({htmlFilter, QString::fromUtf8(SystemTexts::kFilterAll)});
  dialog.selectNameFilter(htmlFilter);
  if (auto* model = dialog.findChild<QFileSystemModel*>()) {
    model->setNameFilters(PatternsFor(htmlFilter));
    QObject::connect(&dialog, &QFileDialog::filterSelected, model,
                     [model](const QString& filter) { model->setNameFilters(PatternsFor(filter)); });
  }
  // Picking "*.*" puts its "*" in place of the typed name's extension; the
  // name is put back once the dialog has made the change.
  if (auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    auto typedName = std::make_shared<QString>();
    QObject::connect(nameEdit, &QLineEdit::textChanged, nameEdit, [nameEdit, typedName](const QString& text) {
      if (!text.endsWith(QLatin1String(".*"))) {
        *typedName = text;
      } else if (!typedName->isEmpty()) {
        QTimer::singleShot(0, nameEdit, [nameEdit, typedName] { nameEdit->setText(*typedName); });
      }
    });
  }
  if (!currentPath.isEmpty()) dialog.selectFile(currentPath);
  if (dialog.exec() != QDialog::Accepted) return currentPath;
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? currentPath : chosen.first();
}
