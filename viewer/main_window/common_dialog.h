// dlgFiles: the common file dialog as a set of properties kept between uses, shown through the
// desktop's prompt interface.
#pragma once

#include <QString>

#include <optional>

#include "desktop.h"

namespace sorvani {

struct CommonDialog {
  static constexpr int kOverwritePrompt = 2;

  QString DialogTitle;
  QString Filter;    // "Description|pattern" pairs
  QString FileName;  // proposed name; after a use, the name chosen
  int Flags = 0;
  int FilterIndex = 0;

  // The chosen name (also kept in FileName); std::nullopt when cancelled.
  std::optional<QString> ShowOpen(Desktop& desktop);
  std::optional<QString> ShowSave(Desktop& desktop);
};

}  // namespace sorvani
