#include "ui/HtmlSettingsDlgLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "page/PageSettings.h"
#include "platform/SystemTexts.h"
#include "ui/AccessibleNames.h"
#include "ui/RadioTabStop.h"
#include "ui/DialogUnits.h"
#include "ui/TemplateControls.h"
#include "ui/TemplateGroupBox.h"

CHtmlSettingsDlgLayout::CHtmlSettingsDlgLayout(QDialog* dialog) {
  const CDialogUnits units(dialog->font());
  CTemplateControls make(dialog, units, 187, 159);

  m_editPath = make.Edit(1, 9, 143, 14);
  m_buttonBrowse = make.Button(SystemTexts::kButtonSavePath, 146, 9, 40, 14);
  m_radioRelative = make.RadioButton(SystemTexts::kRadioRelative, 2, 34, 27, 10);
  m_radioAbsolute = make.RadioButton(SystemTexts::kRadioAbsolute, 29, 34, 26, 10);
  m_editTitle = make.Edit(30, 60, 153, 14);
  m_radioNameOnly = make.RadioButton(SystemTexts::kRadioNameOnly, 5, 87, 38, 10);
  m_radioFullPath = make.RadioButton(SystemTexts::kRadioFullPath, 47, 86, 39, 10);
  m_radioNotShown = make.RadioButton(SystemTexts::kRadioNotShown, 89, 86, 44, 10);
  m_checkSize = make.CheckBox(SystemTexts::kBoxShowSize, 3, 103, 55, 10);
  m_checkCreateDay = make.CheckBox(SystemTexts::kBoxShowCreated, 3, 115, 56, 10);
  m_checkRenewalDay = make.CheckBox(SystemTexts::kBoxShowUpdated, 3, 127, 56, 10);
  m_buttonRun = make.Button(SystemTexts::kButtonRun, 44, 143, 91, 14);
  m_buttonRun->setDefault(true);
  m_buttonCancel = make.Button(SystemTexts::kButtonCancelKey, 136, 143, 50, 14);
  m_groupLink = make.GroupBox(SystemTexts::kGroupLink, 0, 25, 57, 22);
  m_groupFileName = make.GroupBox(SystemTexts::kGroupFileName, 2, 77, 181, 24);
  m_labelSavePath = make.Label(SystemTexts::kLabelSavePath, 0, 1, 151, 8);
  m_groupHtmlStyle = make.GroupBox(SystemTexts::kGroupHtmlStyle, 0, 50, 186, 90);
  m_labelTitle = make.Label(SystemTexts::kLabelTitle, 2, 63, 27, 8);
  m_labelRelativeHint = make.Label(SystemTexts::kLabelRelativeHint, 61, 40, 125, 8);
  m_labelAbsoluteHint = make.Label(SystemTexts::kLabelAbsoluteHint, 59, 32, 110, 8);

  // The facts of the files' content beside the details of their status,
  // row for row.
  m_checkTaken = make.CheckBox(SystemTexts::kBoxShowTaken, 89, 103, 80, 10);
  m_checkDimensions = make.CheckBox(SystemTexts::kBoxShowDimensions, 89, 115, 80, 10);
  m_checkDuration = make.CheckBox(SystemTexts::kBoxShowDuration, 89, 127, 80, 10);
  QWidget::setTabOrder(m_checkRenewalDay, m_checkTaken);
  QWidget::setTabOrder(m_checkTaken, m_checkDimensions);
  QWidget::setTabOrder(m_checkDimensions, m_checkDuration);

  // Two rows at the check boxes' pitch of 12 units.
  const int row = make.GrowBelow(m_checkRenewalDay, 24) + 14;
  m_checkThumbnail = make.CheckBox(SystemTexts::kBoxThumbnail, 3, row, 84, 10);
  m_checkPlayer = make.CheckBox(SystemTexts::kBoxPlayer, 89, row, 80, 10);
  m_checkViewer = make.CheckBox(SystemTexts::kBoxViewer, 89, row - 12, 80, 10);
  QWidget::setTabOrder(m_checkDuration, m_checkViewer);
  QWidget::setTabOrder(m_checkViewer, m_checkThumbnail);
  QWidget::setTabOrder(m_checkThumbnail, m_checkPlayer);

  // A row for the number field, which is as tall as an edit.
  const int pagesRow = make.GrowBelow(m_checkThumbnail, 15) + 1;
  m_checkPerPage = make.CheckBox(SystemTexts::kBoxPerPage, 3, pagesRow + 2, 74, 10);
  m_editPerPage = new QSpinBox(dialog);
  m_editPerPage->setRange(kMinPerPage, kMaxPerPage);
  m_editPerPage->setValue(kFirstPerPage);
  make.Place(m_editPerPage, 78, pagesRow, 42, 13);
  m_labelPerPage = make.Label(SystemTexts::kLabelPerPage, 122, pagesRow + 3, 30, 8);
  m_labelPerPage->setBuddy(m_editPerPage);
  QWidget::setTabOrder(m_checkPlayer, m_checkPerPage);
  QWidget::setTabOrder(m_checkPerPage, m_editPerPage);
  // A page per folder, the row under the page splitting, which then works
  // within each folder's page.
  const int albumsRow = make.GrowBelow(m_editPerPage, 12) + 1;
  m_checkAlbums = make.CheckBox(SystemTexts::kBoxAlbums, 3, albumsRow, 110, 10);
  QWidget::setTabOrder(m_editPerPage, m_checkAlbums);
  make.FitTexts();

  // The two groups share one parent, so each needs its own exclusive group.
  m_linkGroup = new QButtonGroup(dialog);
  m_linkGroup->addButton(m_radioRelative, 0);
  m_linkGroup->addButton(m_radioAbsolute, 1);
  m_fileNameGroup = new QButtonGroup(dialog);
  m_fileNameGroup->addButton(m_radioNameOnly, 0);
  m_fileNameGroup->addButton(m_radioFullPath, 1);
  m_fileNameGroup->addButton(m_radioNotShown, 2);
  CRadioTabStop::Keep(m_linkGroup);
  CRadioTabStop::Keep(m_fileNameGroup);

  // The frames' keys move the focus to their selected buttons. A radio
  // button is read with its frame's title, and the link style's with the
  // hint beside it.
  m_labelSavePath->setBuddy(m_editPath);
  m_labelTitle->setBuddy(m_editTitle);
  m_groupLink->SetMembers({m_radioRelative, m_radioAbsolute});
  m_groupFileName->SetMembers({m_radioNameOnly, m_radioFullPath, m_radioNotShown});
  // The title has no room for a key of its own beside it, nor the number
  // field; their frame's key leads to the title first.
  m_groupHtmlStyle->SetMembers({m_editTitle, m_radioNameOnly, m_radioFullPath, m_radioNotShown, m_checkSize,
                                m_checkCreateDay, m_checkRenewalDay, m_checkTaken, m_checkDimensions, m_checkDuration,
                                m_checkViewer, m_checkThumbnail, m_checkPlayer, m_checkPerPage, m_editPerPage,
                                m_checkAlbums});
  const QString link = CAccessibleNames::WithoutMnemonic(m_groupLink->title()) + QStringLiteral("：");
  m_radioRelative->setAccessibleDescription(link + m_labelRelativeHint->text().trimmed());
  m_radioAbsolute->setAccessibleDescription(link + m_labelAbsoluteHint->text().trimmed());
  for (QAbstractButton* button : m_fileNameGroup->buttons())
    button->setAccessibleDescription(CAccessibleNames::WithoutMnemonic(m_groupFileName->title()));
  CAccessibleNames::NameControls(dialog);
}
