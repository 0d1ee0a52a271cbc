#include "widgets/fonts.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace sorvani {

QFont FormFont(double points, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

void FitToText(QLabel* label) {
  if (label->wordWrap()) {
    // A wrapped text keeps its width and takes the lines it needs.
    label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
    return;
  }
  const QSize need = label->sizeHint();
  label->resize(std::max(label->width(), need.width()), std::max(label->height(), need.height()));
}

void SetElidedText(QLabel* label, const QString& text, const QString& tooltip) {
  const int room = label->contentsRect().width() - 2 * label->margin();
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
  label->setText(shown);
  label->setToolTip(shown != text ? (tooltip.isEmpty() ? text : text + u'\n' + tooltip) : tooltip);
}

}  // namespace sorvani
