/*
 * Builds an Arial font; setPointSizeF keeps fractional sizes such as 8.25.
 */
#include "widgets/fonts.h"

namespace sorvani {

QFont FormFont(double points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

}  // namespace sorvani
