#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Places controls from a dialog template. A horizontal unit is a quarter of
// the font's average character width and a vertical unit an eighth of its
// height, so the windows keep their proportions whatever font stands in.
class CDialogUnits {
 public:
  explicit CDialogUnits(const QFont& font);

  // The templates' 9-point Gothic, through whichever Japanese Gothic this
  // machine has.
  static QFont TemplateFont();

  int X(int units) const;
  int Y(int units) const;
  QSize Size(int width, int height) const;
  QRect Rect(int x, int y, int width, int height) const;
  void Place(QWidget* control, int x, int y, int width, int height) const;

  int BaseWidth() const { return m_nBaseWidth; }
  int BaseHeight() const { return m_nBaseHeight; }

 private:
  int m_nBaseWidth;
  int m_nBaseHeight;
};
