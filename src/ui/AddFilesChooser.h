#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class QWidget;

// The file chooser that adds to the file list without a drag: some files, or
// one folder. It opens where the previous choice was made.
class CAddFilesChooser {
 public:
  virtual ~CAddFilesChooser() = default;

  // The chosen paths, as a drop gives them, or none when the user does not
  // confirm.
  std::vector<QByteArray> ChooseFiles(QWidget* parent);
  std::vector<QByteArray> ChooseFolder(QWidget* parent);

 private:
  std::vector<QByteArray> Choose(QWidget* parent, bool bFolder);

  QString m_sFolder;
};
