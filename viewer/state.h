// The viewer-wide state of modMain: what is open and where the ERP database lives. Touched only
// on the user-interface thread. (The ERP connection itself lives with the database routines.)
#pragma once

#include <QString>

#include <cstdint>

namespace sorvani {

struct ViewerState {
  QString ContainerFile;
  QString DocumentFile;
  QString SignerNIF;
  QString ServerName;
  QString DatabaseName;
  int16_t CurrentCompanyId = 0;
};

ViewerState& State();

}  // namespace sorvani
