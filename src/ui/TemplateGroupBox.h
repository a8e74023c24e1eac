#pragma once

#include <QGroupBox>
#include <QList>
#include <QPointer>

// A group box drawn as the templates mean it: the title sits on the frame's
// top line, which runs through the middle of the title's text, so controls
// placed just under the title stay clear of the line. Qt's styles put the
// whole title above the frame instead, a line lower than the templates allow.
//
// The templates' frames are drawn behind controls that belong to the dialog,
// not to the frame, so the title's key cannot find them among the frame's
// children: it moves the focus to the first of the controls it is given that
// Tab would stop at, which for a radio group is its selected button.
class CTemplateGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

  // The frame's top line, from the box's top.
  int FrameTop() const;
  // Where the title is drawn, the gap either side of its text included.
  QRect TitleRect() const;
  // The controls inside the frame, in Tab's order.
  void SetMembers(const QList<QWidget*>& members);
  QList<QWidget*> Members() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QPointer<QWidget>> m_members;
};
