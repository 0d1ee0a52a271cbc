// The ERP database routines of modMain: the connection and the attachments of VAT-register
// entries (tblFiles, kind 1032).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include "erp/dialect.h"
#include "erp/odbc.h"

namespace sorvani {

// The one connection to the ERP database; open only between a successful Connect and the end of
// the archive command.
odbc::Connection& ErpConnection();
// Ends the archive command's use of the connection; errors while closing are ignored.
void CloseErpConnection() noexcept;
// The dialect of the configured driver (DRIVER setting, default "SQL Server").
Dialect ErpDialect();

// Opens ErpConnection with the settings and the login; false after a failure already reported.
bool Connect();
// Names of the entry's attachments in the current company, in ascending order; after a reported
// failure, the names read before it.
QStringList DBRegWithAttach(int32_t registroId);
// Stores ContainerFile as an attachment of the entry; true when stored.
bool dbRegFileAttach(int32_t registroId);

// Piece size of a stored file.
inline constexpr int kAttachPiece = 16384;

}  // namespace sorvani
