#pragma once

#include <QGroupBox>

// A group box drawn as the templates mean it: the title sits on the frame's
// top line, which runs through the middle of the title's text, so controls
// placed just under the title stay clear of the line. Qt's styles put the
// whole title above the frame instead, a line lower than the templates allow.
class CTemplateGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

  // The frame's top line, from the box's top.
  int FrameTop() const;
  // Where the title is drawn, the gap either side of its text included.
  QRect TitleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
