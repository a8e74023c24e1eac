#include "ui/TaskProgressDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "platform/SystemTexts.h"
#include "ui/AccessibleNames.h"
#include "ui/DialogUnits.h"
#include "ui/OwnedWindow.h"
#include "ui/TemplateControls.h"

namespace {

// The bar holds 16-bit bounds; the model keeps the full values for the label.
int BarBound(int value) { return value & 0xFFFF; }

}  // namespace

CTaskProgressDlg::CTaskProgressDlg(QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_owner(owner ? owner->window() : nullptr) {
  setFont(CDialogUnits::TemplateFont());
  const CDialogUnits units(font());
  CTemplateControls make(this, units, 186, 79);

  m_cancelButton = make.Button(SystemTexts::kButtonCancelKey, 67, 58, 50, 14);
  m_cancelButton->setDefault(true);
  connect(m_cancelButton, &QPushButton::clicked, this, &CTaskProgressDlg::reject);
  m_wndBar = make.ProgressBar(15, 34, 154, 13);
  m_wndBar->setTextVisible(false);
  m_percentLabel = make.Label(SystemTexts::kPercentInitial, 85, 23, 18, 8);
  m_statusLine = make.Label(nullptr, 13, 7, 158, 8);
  // The label grows to the widest text it will show.
  m_percentLabel->setText(QStringLiteral("100%"));
  make.FitTexts();
  m_percentLabel->setText(QString::fromUtf8(SystemTexts::kPercentInitial));
  // A screen reader reads the bar by the status line, and its value itself.
  m_wndBar->setAccessibleName(QString::fromUtf8(SystemTexts::kProgressCaption));
  CAccessibleNames::NameControls(this);
}

CTaskProgressDlg::~CTaskProgressDlg() {
  // The owner takes input again while this window still stands, so the
  // window system hands the focus back to it.
  RestoreOwner();
  hide();
}

bool CTaskProgressDlg::OpenWindow() {
  if (m_owner && m_owner->isEnabled()) {
    m_owner->setEnabled(false);
    m_bOwnerDisabled = true;
  }
  COwnedWindow::AttachToOwner(this, m_owner);
  OnInitDialog();
  show();
  raise();
  activateWindow();
  m_cancelButton->setFocus();
  return true;
}

void CTaskProgressDlg::OnInitDialog() {
  m_wndBar->setRange(BarBound(m_model.RangeLow()), BarBound(m_model.RangeHigh()));
  m_wndBar->setValue(m_wndBar->minimum());
  // A task bar and a window switcher name a window by its title alone.
  setWindowTitle(QString::fromUtf8(SystemTexts::kProgressCaption));
}

void CTaskProgressDlg::SetBarRange(int low, int high) {
  m_model.SetBarRange(low, high);
  m_wndBar->setRange(BarBound(low), BarBound(high));
}

void CTaskProgressDlg::ShowStatus(const QString& text) {
  m_statusLine->setText(text);
  if (!text.isEmpty()) m_wndBar->setAccessibleName(text);
}

void CTaskProgressDlg::ShowProgress(int position) {
  DrainMessages();
  // The bar ignores a position outside its range instead of holding it there.
  m_wndBar->setValue(qBound(m_wndBar->minimum(), position, m_wndBar->maximum()));
  RefreshPercent(position);
}

bool CTaskProgressDlg::PollCancel() {
  DrainMessages();
  return m_model.PollCancel();
}

QString CTaskProgressDlg::StatusText() const { return m_statusLine->text(); }

QString CTaskProgressDlg::PercentText() const { return m_percentLabel->text(); }

int CTaskProgressDlg::BarPosition() const { return m_wndBar->value(); }

void CTaskProgressDlg::accept() {}

void CTaskProgressDlg::reject() { m_model.OnCancel(); }

void CTaskProgressDlg::closeEvent(QCloseEvent* event) {
  reject();
  event->ignore();
}

void CTaskProgressDlg::DrainMessages() { QCoreApplication::processEvents(); }

void CTaskProgressDlg::RefreshPercent(int position) {
  QString text;
  if (m_model.RefreshPercent(position, &text)) m_percentLabel->setText(text);
}

void CTaskProgressDlg::RestoreOwner() {
  if (m_bOwnerDisabled && m_owner) m_owner->setEnabled(true);
  m_bOwnerDisabled = false;
}
