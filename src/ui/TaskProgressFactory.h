#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ProgressWindow.h"

// Opens the page job's progress windows over the main window.
class CTaskProgressFactory : public IProgressFactory {
 public:
  explicit CTaskProgressFactory(QWidget* owner);
  std::unique_ptr<IProgressWindow> CreateProgressWindow() override;

 private:
  QPointer<QWidget> m_owner;
};
