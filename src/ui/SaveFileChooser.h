#pragma once

#include <QString>

class QWidget;

// The save-file dialog for the page: HTML documents first, then all files,
// and a question before an existing file is replaced.
class CSaveFileChooser {
 public:
  virtual ~CSaveFileChooser() = default;

  // The full path of the chosen file, or `currentPath` when the user does not
  // confirm.
  QString ChooseSavePath(const QString& currentPath, QWidget* parent) const;
};
