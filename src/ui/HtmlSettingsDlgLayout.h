#pragma once

class QButtonGroup;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The settings dialog's controls, made in the template's order, which is also
// the tab order, and placed in dialog units. Each radio group numbers its
// buttons from 0 in that order. The thumbnail and player boxes have a row of
// their own under the update-date box; Tab reaches them right after it. The
// viewer's box, which that row has no room for, stands above the player box
// beside the update-date box, and Tab reaches it after the player box. The
// row of the pages' box and its number field is under the thumbnail box's,
// and Tab reaches them last of the boxes.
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
  QCheckBox* m_checkThumbnail;
  QCheckBox* m_checkPlayer;
  QCheckBox* m_checkViewer;
  QCheckBox* m_checkPerPage;
  QSpinBox* m_editPerPage;  // usable while the box is ticked
  QLabel* m_labelPerPage;
  QPushButton* m_buttonRun;
  QPushButton* m_buttonCancel;
  QGroupBox* m_groupLink;
  QGroupBox* m_groupFileName;
  QLabel* m_labelSavePath;
  QGroupBox* m_groupHtmlStyle;
  QLabel* m_labelTitle;
  QLabel* m_labelRelativeHint;
  QLabel* m_labelAbsoluteHint;

  QButtonGroup* m_linkGroup;
  QButtonGroup* m_fileNameGroup;
};
