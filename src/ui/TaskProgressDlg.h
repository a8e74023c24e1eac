#pragma once

#include <QDialog>
#include <QPointer>

#include "platform/ProgressModel.h"
#include "platform/ProgressWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a page job: a status line, a bar with its percent
// label, and Cancel. It stands beside its owner rather than inside it and
// disables the owner while it stands. Cancel, Esc and the close box only raise
// the flag that the job polls; the window never closes itself.
class CTaskProgressDlg : public QDialog, public IProgressWindow {
  Q_OBJECT

 public:
  explicit CTaskProgressDlg(QWidget* owner);
  ~CTaskProgressDlg() override;

  bool OpenWindow() override;
  void SetBarRange(int low, int high) override;
  void ShowStatus(const QString& text) override;
  void ShowProgress(int position) override;
  bool PollCancel() override;

  QString StatusText() const;
  QString PercentText() const;
  int BarPosition() const;
  QPushButton* CancelButton() const { return m_cancelButton; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnInitDialog();
  void DrainMessages();
  void RefreshPercent(int position);
  void RestoreOwner();

  QPointer<QWidget> m_owner;
  CProgressModel m_model;
  bool m_bOwnerDisabled = false;
  QPushButton* m_cancelButton;
  QProgressBar* m_wndBar;
  QLabel* m_percentLabel;
  QLabel* m_statusLine;
};
