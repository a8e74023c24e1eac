/*
 * Builds the main window's controls in one constructor. CTemplateControls makes or places each one
 * in dialog units within a 191 by 205 area, then the texts are fitted and the label, frames and
 * accessible names are tied to their controls. The units are measured from the dialog's font, so
 * that font must be set before this runs. The dialog is the parent of the widgets and deletes
 * them; the pointers here own nothing.
 */
#include "ui/PemtarDlgLayout.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "platform/SystemTexts.h"
#include "ui/AccessibleNames.h"
#include "ui/DialogUnits.h"
#include "ui/TemplateControls.h"
#include "ui/TemplateGroupBox.h"

CPemtarDlgLayout::CPemtarDlgLayout(QDialog* dialog) {
  const CDialogUnits units(dialog->font());
  CTemplateControls make(dialog, units, 191, 205);

  m_checkHtml = make.CheckBox(SystemTexts::kBoxHtml, 3, 9, 25, 10);
  m_checkJpg = make.CheckBox(SystemTexts::kBoxJpg, 31, 9, 20, 10);
  m_checkGif = make.CheckBox(SystemTexts::kBoxGif, 53, 9, 19, 10);
  m_checkMid = make.CheckBox(SystemTexts::kBoxMid, 75, 9, 21, 10);
  m_checkMp3 = make.CheckBox(SystemTexts::kBoxMp3, 99, 9, 22, 10);
  m_checkMov = make.CheckBox(SystemTexts::kBoxMov, 125, 9, 24, 10);
  m_checkMpg = make.CheckBox(SystemTexts::kBoxMpg, 151, 9, 24, 10);
  m_checkAll = make.CheckBox(SystemTexts::kBoxAll, 151, 21, 36, 10);
  m_editOther = make.Edit(3, 33, 184, 14);

  // The helper has no maker for a list, so it is made here and only handed over for placing, which
  // also records it among the neighbours that limit a text's width.
  m_listFiles = new QListView(dialog);
  make.Place(m_listFiles, 2, 63, 184, 108);
  // Lets the view measure one row for all, which holds only while the rows share one size.
  m_listFiles->setUniformItemSizes(true);
  m_listFiles->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_listFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_listFiles->setTextElideMode(Qt::ElideNone);

  m_checkSubAll = make.CheckBox(SystemTexts::kBoxSubfolders, 58, 179, 82, 10);
  m_buttonClear = make.Button(SystemTexts::kButtonClear, 143, 173, 44, 14);
  m_buttonCreate = make.Button(SystemTexts::kButtonCreate, 91, 191, 50, 14);
  m_buttonExit = make.Button(SystemTexts::kButtonExit, 141, 191, 50, 14);
  // Enter presses Exit unless another push button has the focus, as buttons in a QDialog are
  // auto-default.
  m_buttonExit->setDefault(true);
  m_groupExtensions = make.GroupBox(SystemTexts::kGroupExtensions, 0, 0, 190, 49);
  m_labelOther = make.Label(SystemTexts::kLabelOther, 3, 23, 69, 8);
  m_groupFiles = make.GroupBox(SystemTexts::kGroupFiles, 0, 52, 190, 138);
  m_labelDragDrop = make.Label(SystemTexts::kLabelDragDrop, 2, 179, 56, 8);
  // Comes after the last control is placed, because a text may widen only as far as its neighbours
  // allow.
  make.FitTexts();

  // The frames' keys move the focus into them; the list's name and count
  // are the window's to keep.
  m_labelOther->setBuddy(m_editOther);
  m_groupExtensions->SetMembers({m_checkHtml, m_checkJpg, m_checkGif, m_checkMid, m_checkMp3, m_checkMov, m_checkMpg,
                                 m_checkAll});
  m_groupFiles->SetMembers({m_listFiles, m_checkSubAll, m_buttonClear});
  m_listFiles->setAccessibleName(QString::fromUtf8(SystemTexts::kListFilesName));
  CAccessibleNames::NameControls(dialog);
}
