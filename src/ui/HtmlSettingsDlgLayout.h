#pragma once

class QButtonGroup;
class QCheckBox;
class QDialog;
class CTemplateGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The settings dialog's controls, made in the template's order, which is also
// the tab order, and placed in dialog units. Each radio group numbers its
// buttons from 0 in that order, and Tab stops at it once, on its selected
// button. The boxes of the facts stand beside the size and date boxes, one to
// a row, and Tab reaches them after the update-date box. The viewer's box
// stands under the facts' boxes, and Tab reaches it next. The thumbnail and
// player boxes have a row of their own under it, and the row of the pages'
// box and its number field is under theirs, then the row of the albums' box;
// Tab reaches them in that order, last of the boxes.
class CHtmlSettingsDlgLayout {
 public:
  explicit CHtmlSettingsDlgLayout(QDialog* dialog);

  QLineEdit* m_editPath;
  QPushButton* m_buttonBrowse;
  QRadioButton* m_radioRelative;
  QRadioButton* m_radioAbsolute;
  QLineEdit* m_editTitle;
  QRadioButton* m_radioNameOnly;
  QRadioButton* m_radioFullPath;
  QRadioButton* m_radioNotShown;
  QCheckBox* m_checkSize;
  QCheckBox* m_checkCreateDay;
  QCheckBox* m_checkRenewalDay;
  QCheckBox* m_checkTaken;
  QCheckBox* m_checkDimensions;
  QCheckBox* m_checkDuration;
  QCheckBox* m_checkThumbnail;
  QCheckBox* m_checkPlayer;
  QCheckBox* m_checkViewer;
  QCheckBox* m_checkPerPage;
  QSpinBox* m_editPerPage;  // usable while the box is ticked
  QLabel* m_labelPerPage;
  QCheckBox* m_checkAlbums;
  QPushButton* m_buttonRun;
  QPushButton* m_buttonCancel;
  CTemplateGroupBox* m_groupLink;
  CTemplateGroupBox* m_groupFileName;
  QLabel* m_labelSavePath;
  CTemplateGroupBox* m_groupHtmlStyle;
  QLabel* m_labelTitle;
  QLabel* m_labelRelativeHint;
  QLabel* m_labelAbsoluteHint;

  QButtonGroup* m_linkGroup;
  QButtonGroup* m_fileNameGroup;
};
