#pragma once

class QCheckBox;
class QDialog;
class CTemplateGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The main window's controls, made in the template's order, which is also the
// tab order, and placed in dialog units.
class CPemtarDlgLayout {
 public:
  explicit CPemtarDlgLayout(QDialog* dialog);

  QCheckBox* m_checkHtml;
  QCheckBox* m_checkJpg;
  QCheckBox* m_checkGif;
  QCheckBox* m_checkMid;
  QCheckBox* m_checkMp3;
  QCheckBox* m_checkMov;
  QCheckBox* m_checkMpg;
  QCheckBox* m_checkAll;
  QLineEdit* m_editOther;
  QListView* m_listFiles;
  QCheckBox* m_checkSubAll;
  QPushButton* m_buttonClear;
  QPushButton* m_buttonCreate;
  QPushButton* m_buttonExit;
  CTemplateGroupBox* m_groupExtensions;
  QLabel* m_labelOther;
  CTemplateGroupBox* m_groupFiles;
  QLabel* m_labelDragDrop;
};
