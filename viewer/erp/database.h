// The ERP database routines without any prompt: the connection and the attachments of VAT-register
// entries (tblFiles, kind 1032). Every failure raises (odbc::Error or std::exception); the archive
// command reports them (erp/archive_steps.h).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "app.h"
#include "erp/dialect.h"
#include "erp/odbc.h"

namespace sorvani {

// The archive command's hold on the ERP database, from the connection to the dialog's end: the one
// connection and the company being worked in.
struct ErpSession {
  odbc::Connection connection;
  int16_t companyId = 0;  // IdNumero of the ERP company; every statement filters on it
};

// The dialect of the configured driver (DRIVER setting, default "SQL Server").
Dialect ErpDialect();

// The password of `user` on `server`; std::nullopt when the user gave none. `typed` says whether
// it was typed in a box (a refused one is then forgotten).
using PasswordSource =
    std::function<std::optional<QString>(const QString& user, const QString& server, bool* typed)>;

// Opens `connection` with the settings and the login (closing it first).
void OpenConnection(odbc::Connection& connection, const ErpLocation& location,
                    const PasswordSource& password);

// Names of the entry's attachments in the company, in ascending order. `names` receives each name
// as it is read, so a caller keeps what came before a failure.
void ReadAttachmentNames(odbc::Connection& connection, int16_t company, int32_t registroId,
                         QStringList& names);

// The attachment name of a container and whether it can be stored: an empty container is not
// stored (nothing is said); a name longer than 255 characters is refused.
struct AttachmentCheck {
  enum class Status { Ready, Empty, NameTooLong } status = Status::Ready;
  QString name;
};
AttachmentCheck CheckAttachment(const QString& containerPath);

// Why a name refused by CheckAttachment cannot be stored.
inline const QString kNameTooLongMessage =
    QStringLiteral("El nombre de fichero es demasiado largo, debe tener un tamaño máximo de 255 caracteres.");

// The attachments among `existing` that storing `name` replaces: those of the same name, case aside.
QStringList ReplacedAttachments(const QStringList& existing, const QString& name);

// Told the bytes stored so far and the file's length after each whole piece.
using AttachProgress = std::function<void(int64_t done, int64_t total)>;

// Stores the container as the entry's attachment `name`, first removing the attachments named in
// `replaced`, all in one transaction that locks the company's attachment numbers.
void StoreAttachment(odbc::Connection& connection, int16_t company, int32_t registroId,
                     const QString& containerPath, const QString& name, const QStringList& replaced,
                     const AttachProgress& progress = {});

// Piece size of a stored file.
inline constexpr int kAttachPiece = 16384;

}  // namespace sorvani
