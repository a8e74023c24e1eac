#include "ui/HtmlSettingsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/Profile.h"
#include "platform/SystemTexts.h"
#include "ui/DialogUnits.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/SaveFileChooser.h"

namespace {

int CheckState(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

void SetCheck(QCheckBox* box, int flag) { box->setChecked(flag == 1); }

// A value that matches no button leaves the whole group unselected, which an
// exclusive group allows only while it is not exclusive.
void SetRadio(QButtonGroup* group, int position) {
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == position);
  group->setExclusive(true);
}

}  // namespace

CHtmlSettingsDlg::CHtmlSettingsDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_messageBox(this) {
  setWindowTitle(QString::fromUtf8(SystemTexts::kSettingsCaption));
  setFont(CDialogUnits::TemplateFont());
  m_controls = std::make_unique<CHtmlSettingsDlgLayout>(this);

  const CProfileStore profile;
  m_settings = LoadPageSettings(profile);

  const CHtmlSettingsDlgLayout& c = *m_controls;
  connect(c.m_buttonBrowse, &QPushButton::clicked, this, &CHtmlSettingsDlg::OnBrowseSavePath);
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           c.m_radioRelative, c.m_radioAbsolute, c.m_radioNameOnly, c.m_radioFullPath, c.m_radioNotShown,
           c.m_checkSize, c.m_checkCreateDay, c.m_checkRenewalDay}) {
    connect(button, &QAbstractButton::clicked, this, [this] { UpdateData(true); });
  }
  connect(c.m_buttonRun, &QPushButton::clicked, this, &CHtmlSettingsDlg::accept);
  connect(c.m_buttonCancel, &QPushButton::clicked, this, &CHtmlSettingsDlg::reject);

  UpdateData(false);
}

CHtmlSettingsDlg::~CHtmlSettingsDlg() = default;

void CHtmlSettingsDlg::UpdateData(bool bSaveAndValidate) {
  const CHtmlSettingsDlgLayout& c = *m_controls;
  if (bSaveAndValidate) {
    m_settings.m_sPath = c.m_editPath->text();
    m_settings.m_nPath = c.m_linkGroup->checkedId();
    m_settings.m_sTitle = c.m_editTitle->text();
    m_settings.m_nFileName = c.m_fileNameGroup->checkedId();
    m_settings.m_bSize = CheckState(c.m_checkSize);
    m_settings.m_bCreateDay = CheckState(c.m_checkCreateDay);
    m_settings.m_bRenewalDay = CheckState(c.m_checkRenewalDay);
    return;
  }
  c.m_editPath->setText(m_settings.m_sPath);
  SetRadio(c.m_linkGroup, m_settings.m_nPath);
  c.m_editTitle->setText(m_settings.m_sTitle);
  SetRadio(c.m_fileNameGroup, m_settings.m_nFileName);
  SetCheck(c.m_checkSize, m_settings.m_bSize);
  SetCheck(c.m_checkCreateDay, m_settings.m_bCreateDay);
  SetCheck(c.m_checkRenewalDay, m_settings.m_bRenewalDay);
}

void CHtmlSettingsDlg::accept() {
  UpdateData(true);
  if (m_settings.m_sPath.isEmpty()) {
    m_messageBox.Show(QString::fromUtf8(SystemTexts::kNoSavePath), QString::fromUtf8(SystemTexts::kCaptionError1),
                      EMessageButtons::Ok);
    return;
  }
  CProfileStore profile;
  StorePageSettings(m_settings, profile);
  profile.Sync();
  UpdateData(true);
  QDialog::accept();
}

void CHtmlSettingsDlg::OnBrowseSavePath() {
  UpdateData(true);
  const CSaveFileChooser chooser;
  m_settings.m_sPath = chooser.ChooseSavePath(m_settings.m_sPath, this);
  UpdateData(false);
}
