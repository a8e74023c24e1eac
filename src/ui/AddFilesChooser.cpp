#include "ui/AddFilesChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include "platform/SystemTexts.h"
#include "ui/JapaneseFileDialog.h"
#include "ui/UriList.h"

std::vector<QByteArray> CAddFilesChooser::ChooseFiles(QWidget* parent) { return Choose(parent, false); }

std::vector<QByteArray> CAddFilesChooser::ChooseFolder(QWidget* parent) { return Choose(parent, true); }

std::vector<QByteArray> CAddFilesChooser::Choose(QWidget* parent, bool bFolder) {
  // The desktop's own dialog where it has one, as for the save path.
  QFileDialog dialog(parent);
  CJapaneseFileDialog::Prepare(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setWindowTitle(
      QString::fromUtf8(bFolder ? SystemTexts::kChooseFolderCaption : SystemTexts::kChooseFilesCaption));
  dialog.setFileMode(bFolder ? QFileDialog::Directory : QFileDialog::ExistingFiles);
  if (bFolder) dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setDirectory(m_sFolder.isEmpty() ? QDir::homePath() : m_sFolder);
  if (dialog.exec() != QDialog::Accepted) return {};
  m_sFolder = dialog.directory().absolutePath();
  // Through the same reading as a drop's file URLs, so that the paths are
  // the bytes a drop of the same files would give.
  QByteArray uriList;
  for (const QUrl& url : dialog.selectedUrls()) {
    if (url.isLocalFile()) uriList += url.toEncoded() + "\r\n";
  }
  return CUriList::LocalPaths(uriList);
}
