#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <vector>

#include "platform/StoredValue.h"

// The exchange of one control: a check box with a flag (1 ticked, 0 not), a
// radio group with the position of its selected button (-1 for none).
int CheckState(const QCheckBox* box);
void SetCheck(QCheckBox* box, int flag);
// A position that matches no button leaves the whole group unselected.
void SetRadio(QButtonGroup* group, int position);

// One stored value of a window beside its control in the window's layout.
// The member ties the row to the record's stored-value table, which holds the
// key, the default and the form.
template <typename Record, typename Layout>
class CControlValue {
 public:
  CControlValue(int Record::*flag, QCheckBox* Layout::*box) : m_number(flag), m_box(box) {}
  CControlValue(int Record::*choice, QButtonGroup* Layout::*group) : m_number(choice), m_group(group) {}
  CControlValue(QString Record::*text, QLineEdit* Layout::*edit) : m_text(text), m_edit(edit) {}
  // A number that a box turns on: the field's while it is ticked, 0 while
  // not. A number outside the field's range leaves the box unticked and the
  // field as it was.
  CControlValue(int Record::*number, QCheckBox* Layout::*box, QSpinBox* Layout::*field)
      : m_number(number), m_box(box), m_field(field) {}

  // Control into member.
  void Pull(const Layout& layout, Record* record) const {
    if (m_field) record->*m_number = (layout.*m_box)->isChecked() ? (layout.*m_field)->value() : 0;
    else if (m_box) record->*m_number = CheckState(layout.*m_box);
    if (m_group) record->*m_number = (layout.*m_group)->checkedId();
    if (m_edit) record->*m_text = (layout.*m_edit)->text();
  }
  // Member into control.
  void Push(const Layout& layout, const Record& record) const {
    if (m_field) PushNumber(layout.*m_box, layout.*m_field, record.*m_number);
    else if (m_box) SetCheck(layout.*m_box, record.*m_number);
    if (m_group) SetRadio(layout.*m_group, record.*m_number);
    if (m_edit) (layout.*m_edit)->setText(record.*m_text);
  }

  bool Fills(const SStoredValue<Record>& value) const {
    return (m_number && value.m_number == m_number) || (m_text && value.m_text == m_text);
  }
  // The buttons a click on which changes the value: none for an edit.
  QList<QAbstractButton*> Buttons(const Layout& layout) const {
    if (m_box) return {layout.*m_box};
    if (m_group) return (layout.*m_group)->buttons();
    return {};
  }
  // The check box, the group's first button or the edit.
  QWidget* Control(const Layout& layout) const {
    if (m_box) return layout.*m_box;
    if (m_group) return (layout.*m_group)->button(0);
    return layout.*m_edit;
  }

 private:
  int Record::*m_number = nullptr;
  QString Record::*m_text = nullptr;
  QCheckBox* Layout::*m_box = nullptr;
  QButtonGroup* Layout::*m_group = nullptr;
  QLineEdit* Layout::*m_edit = nullptr;
  QSpinBox* Layout::*m_field = nullptr;

  static void PushNumber(QCheckBox* box, QSpinBox* field, int number) {
    const bool bOn = number >= field->minimum() && number <= field->maximum();
    box->setChecked(bOn);
    if (bOn) field->setValue(number);
    field->setEnabled(bOn);
  }
};

// The class library's data exchange over a window's table. true: controls
// into members; false: members into controls.
template <typename Record, typename Layout>
void ExchangeData(const std::vector<CControlValue<Record, Layout>>& table, const Layout& layout, Record* record,
                  bool bSaveAndValidate) {
  for (const CControlValue<Record, Layout>& value : table) {
    if (bSaveAndValidate)
      value.Pull(layout, record);
    else
      value.Push(layout, *record);
  }
}
