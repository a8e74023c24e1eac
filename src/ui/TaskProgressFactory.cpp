/*
 * Each call builds a fresh progress dialog, given null once the owner is destroyed.
 */
#include "ui/TaskProgressFactory.h"

#include "ui/TaskProgressDlg.h"

CTaskProgressFactory::CTaskProgressFactory(QWidget* owner) : m_owner(owner) {}

std::unique_ptr<IProgressWindow> CTaskProgressFactory::CreateProgressWindow() {
  return std::make_unique<CTaskProgressDlg>(m_owner);
}
