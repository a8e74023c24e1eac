#pragma once

#include <QObject>

class QButtonGroup;

// Tab stops once in a radio group, at its selected button (the first when
// none is), and the arrow keys move within the group and select as they go,
// Right and Down to the next button, Left and Up to the one before, round
// at the ends, as the desktop's dialogs do. Qt's own arrow handling looks
// for a button in the key's direction on screen, and finds none for Down in
// a row of buttons side by side.
class CRadioTabStop : public QObject {
  Q_OBJECT

 public:
  // Lives as long as the group.
  static void Keep(QButtonGroup* group);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CRadioTabStop(QButtonGroup* group);
  void MoveTabStop();

  QButtonGroup* m_group;
};
