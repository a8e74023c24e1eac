#include "ui/SaveFileChooser.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "platform/SystemTexts.h"
#include "ui/JapaneseFileDialog.h"

namespace {

// The shown filter names keep their patterns, which say too little here: the
// HTML entry also lists *.html, and "*.*" must also list names without a dot,
// since it stands for all files.
QStringList PatternsFor(const QString& filter) {
  if (filter == QString::fromUtf8(SystemTexts::kFilterHtml)) return {QStringLiteral("*.htm"), QStringLiteral("*.html")};
  return {QStringLiteral("*")};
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
  CJapaneseFileDialog::Prepare(&dialog);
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
