#include "ui/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace {

const char kTemplateFamily[] = "ＭＳ Ｐゴシック";

int Scale(int units, int base, int divisor) {
  return static_cast<int>(std::lround(static_cast<double>(units) * base / divisor));
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
  // A dialog unit takes the average width over the alphabet rather than the
  // font's own figure, rounded to whole pixels, so layouts match the templates.
  const QFontMetrics metrics(font);
  const int alphabetWidth =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  m_nBaseWidth = (alphabetWidth + 26) / 52;
  m_nBaseHeight = metrics.height();
}

QFont CDialogUnits::TemplateFont() {
  const QString family = QString::fromUtf8(kTemplateFamily);
  if (QFont::substitutes(family).isEmpty()) {
    QFont::insertSubstitutions(family, {QStringLiteral("IPAPGothic"),
                                        QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                                        QStringLiteral("VL PGothic"), QStringLiteral("TakaoPGothic")});
  }
  QFont font(family);
  font.setPointSize(9);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

int CDialogUnits::X(int units) const { return Scale(units, m_nBaseWidth, 4); }

int CDialogUnits::Y(int units) const { return Scale(units, m_nBaseHeight, 8); }

QSize CDialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
  // Both corners are converted, so neighbouring controls meet without a
  // rounding gap.
  return QRect(X(x), Y(y), X(x + width) - X(x), Y(y + height) - Y(y));
}

void CDialogUnits::Place(QWidget* control, int x, int y, int width, int height) const {
  control->setGeometry(Rect(x, y, width, height));
}
