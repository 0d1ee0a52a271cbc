// The forms' font: Arial, 8.25 point unless a control names its own. The forms were drawn for
// that font's metrics on another system: labels are sized from the font they really get.
#pragma once

#include <QFont>
#include <QString>

class QLabel;

namespace sorvani {

QFont FormFont(double points = 8.25, bool bold = false);

// Grows a label to its text in its own font (never shrinks it), keeping its top left corner, so
// that no text is cut whatever font stands in for Arial and whatever the dpi: a one-line label
// in width and height, a wrapped one in height only.
void FitToText(QLabel* label);

// Shows `text` in a one-line label of fixed width: cut with "…" when it does not fit, with the
// whole text in the tooltip then.
void SetElidedText(QLabel* label, const QString& text, const QString& tooltip = {});

}  // namespace sorvani
