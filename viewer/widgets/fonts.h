// The forms' font: Arial, 8.25 point unless a control names its own.
#pragma once

#include <QFont>

namespace sorvani {

QFont FormFont(double points = 8.25, bool bold = false);

}  // namespace sorvani
