// A verification begun before the main window is built. A start on one invoice then pays for the
// window and the verification side by side instead of one after the other; the window adopts the
// running worker when it opens that container, and ends it unadopted otherwise.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "verification_client.h"

namespace sorvani {

struct VerificationHeadStart {
  QString container;
  QString folder;  // where documents go
  PreparedDocument prepared;
  std::unique_ptr<VerificationJob> job;  // started
};

// Begins VERIFICA of the first of `containers` when it is an existing file with the "F64" ending
// whose document can be placed; nullptr otherwise (the window's own open path then reports why).
std::unique_ptr<VerificationHeadStart> BeginHeadStart(const QStringList& containers);

}  // namespace sorvani
