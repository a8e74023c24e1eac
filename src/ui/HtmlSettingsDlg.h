#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <vector>

#include "page/PageSettings.h"
#include "ui/DataExchange.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/QtMessageBox.h"

// Asks for one page job's settings. The stored values are read when the
// dialog is made and written only when it is confirmed with a save path.
class CHtmlSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  using ControlValue = CControlValue<SPageSettings, CHtmlSettingsDlgLayout>;

  explicit CHtmlSettingsDlg(QWidget* parent = nullptr);
  ~CHtmlSettingsDlg() override;

  // The Debian packages the players need and this machine lacks: with any,
  // the dialog is not confirmed while its player box is ticked.
  void SetMissingPlayerPackages(const QStringList& packages) { m_missingPlayerPackages = packages; }

  // The members after the dialog ended with OK.
  const SPageSettings& PageSettings() const { return m_settings; }
  const CHtmlSettingsDlgLayout& Controls() const { return *m_controls; }
  // Each stored value's control, in the order of the data exchange.
  static const std::vector<ControlValue>& Values();

 public slots:
  void accept() override;

 private:
  // true: controls into members; false: members into controls.
  void UpdateData(bool bSaveAndValidate);
  void OnBrowseSavePath();

  std::unique_ptr<CHtmlSettingsDlgLayout> m_controls;
  SPageSettings m_settings;
  QStringList m_missingPlayerPackages;
  CQtMessageBox m_messageBox;
};
