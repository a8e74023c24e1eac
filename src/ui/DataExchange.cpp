#include "ui/DataExchange.h"

#include <QAbstractButton>

int CheckState(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

void SetCheck(QCheckBox* box, int flag) { box->setChecked(flag == 1); }

// An exclusive group keeps one button checked, so it lets all go only while
// it is not exclusive.
void SetRadio(QButtonGroup* group, int position) {
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == position);
  group->setExclusive(true);
}
