// Numbers kept as text (settings values, typed fields).
#pragma once

#include <QString>

namespace sorvani {

// The value of the leading numeric part of the text: blanks before it are skipped, then an
// optional sign, digits with at most one decimal point and an optional exponent. Text without
// one ("ABC", "") counts as 0.
double LeadingNumber(const QString& text);

}  // namespace sorvani
