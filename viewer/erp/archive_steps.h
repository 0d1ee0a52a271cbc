// The archive command's database routines as the user meets them: each runs the database layer
// (erp/database.h) and reports its own failure in a box through the prompt seam, under the
// routine's name, then returns its failure value.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "app.h"
#include "desktop.h"
#include "erp/database.h"

namespace sorvani {

// Opens the session's connection with the settings and the login (the password from the keyring,
// else asked in a box); false after a failure already reported.
bool Connect(ErpSession& session, const ErpLocation& location, Desktop& desktop);
// Names of the entry's attachments in the session's company; after a reported failure, the names
// read before it.
QStringList DBRegWithAttach(ErpSession& session, int32_t registroId, Desktop& desktop);
// Stores the container as an attachment of the entry, asking before it replaces one of the same
// name; the windows repaint after each whole piece. True when stored.
bool dbRegFileAttach(ErpSession& session, int32_t registroId, const QString& containerPath, Desktop& desktop,
                     const AttachProgress& progress = {});

}  // namespace sorvani
