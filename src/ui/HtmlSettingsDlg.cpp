/*
 * Moves a page job's settings between the profile, m_settings and the controls. The constructor
 * loads m_settings and fills the controls, a click on a listed button copies them all back, and
 * accept copies once more before it tests and stores the result. The table from Values drives both
 * the click connections and the copying in either direction, so the two cover the same settings.
 */
#include "ui/HtmlSettingsDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

#include "platform/Profile.h"
#include "platform/SystemTexts.h"
#include "ui/DialogUnits.h"
#include "ui/HtmlSettingsDlgLayout.h"
#include "ui/SaveFileChooser.h"

CHtmlSettingsDlg::CHtmlSettingsDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_messageBox(this) {
  setWindowTitle(QString::fromUtf8(SystemTexts::kSettingsCaption));
  // Set before the layout is made, because the layout takes its dialog units from this font.
  setFont(CDialogUnits::TemplateFont());
  m_controls = std::make_unique<CHtmlSettingsDlgLayout>(this);

  const CProfileStore profile;
  m_settings = LoadPageSettings(profile);

  const CHtmlSettingsDlgLayout& c = *m_controls;
  connect(c.m_buttonBrowse, &QPushButton::clicked, this, &CHtmlSettingsDlg::OnBrowseSavePath);
  // Text typed into a field sets off no pull of its own; it reaches m_settings with the next click
  // or in accept.
  for (const ControlValue& value : Values()) {
    for (QAbstractButton* button : value.Buttons(c))
      connect(button, &QAbstractButton::clicked, this, [this] { UpdateData(true); });
  }
  // Unlike clicked, toggled also fires when code changes the tick, so it is connected before the
  // fill below.
  connect(c.m_checkPerPage, &QCheckBox::toggled, c.m_editPerPage, &QWidget::setEnabled);
  connect(c.m_buttonRun, &QPushButton::clicked, this, &CHtmlSettingsDlg::accept);
  connect(c.m_buttonCancel, &QPushButton::clicked, this, &CHtmlSettingsDlg::reject);

  UpdateData(false);
}

CHtmlSettingsDlg::~CHtmlSettingsDlg() = default;

const std::vector<CHtmlSettingsDlg::ControlValue>& CHtmlSettingsDlg::Values() {
  using L = CHtmlSettingsDlgLayout;
  using S = SPageSettings;
  static const std::vector<ControlValue> table = {
      {&S::m_sPath, &L::m_editPath},
      {&S::m_nPath, &L::m_linkGroup},
      {&S::m_sTitle, &L::m_editTitle},
      {&S::m_nFileName, &L::m_fileNameGroup},
      {&S::m_bSize, &L::m_checkSize},
      {&S::m_bCreateDay, &L::m_checkCreateDay},
      {&S::m_bRenewalDay, &L::m_checkRenewalDay},
      {&S::m_bTaken, &L::m_checkTaken},
      {&S::m_bDimensions, &L::m_checkDimensions},
      {&S::m_bDuration, &L::m_checkDuration},
      {&S::m_bThumbnail, &L::m_checkThumbnail},
      {&S::m_bPlayer, &L::m_checkPlayer},
      {&S::m_bViewer, &L::m_checkViewer},
      {&S::m_nPerPage, &L::m_checkPerPage, &L::m_editPerPage},
      {&S::m_bAlbums, &L::m_checkAlbums},
  };
  return table;
}

void CHtmlSettingsDlg::UpdateData(bool bSaveAndValidate) {
  ExchangeData(Values(), *m_controls, &m_settings, bSaveAndValidate);
}

void CHtmlSettingsDlg::accept() {
  UpdateData(true);
  if (m_settings.m_sPath.isEmpty()) {
    m_messageBox.Show(QString::fromUtf8(SystemTexts::kNoSavePath), QString::fromUtf8(SystemTexts::kCaptionError1),
                      EMessageButtons::Ok);
    return;
  }
  // With the player box unticked, missing packages do not hold the dialog back. Two names "a" and
  // "b" show as "a b" on the message's second line.
  if (m_settings.m_bPlayer == 1 && !m_missingPlayerPackages.isEmpty()) {
    m_messageBox.Show(QString::fromUtf8(SystemTexts::kPlayerPackagesMissing) + QLatin1Char('\n') +
                          m_missingPlayerPackages.join(QLatin1Char(' ')),
                      QString::fromUtf8(SystemTexts::kCaptionError1), EMessageButtons::Ok);
    return;
  }
  // Reached only past both tests. A refused or cancelled dialog leaves the profile alone, though
  // clicks have already changed m_settings.
  CProfileStore profile;
  StorePageSettings(m_settings, profile);
  profile.Sync();
  UpdateData(true);
  QDialog::accept();
}

// Pulls first, so the chooser starts from the path as typed and the push afterwards does not undo
// other unsaved edits.
void CHtmlSettingsDlg::OnBrowseSavePath() {
  UpdateData(true);
  const CSaveFileChooser chooser;
  m_settings.m_sPath = chooser.ChooseSavePath(m_settings.m_sPath, this);
  UpdateData(false);
}
