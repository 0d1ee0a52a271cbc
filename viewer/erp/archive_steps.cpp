/*
 * Turns database calls that throw into steps a window can call: a failure ends in a message box
 * and comes back as false or as a partial list. Connect opens the session's connection, and the
 * attachment steps then work on it and on the session's company, so both must be set first.
 * Storing a container checks the file, reads the names already attached, asks about a clash and
 * only then writes.
 */
#include "erp/archive_steps.h"

#include "erp/password.h"

namespace sorvani {
namespace {

// The routines' box: the name, two line breaks and the description, with the exclamation icon;
// then, when given, what the user can do about it.
void Report(Desktop& desktop, const QString& routine, const std::exception& e, const QString& advice = {}) {
  // An odbc::Error keeps its text as a QString, so it is shown without a detour through the local
  // 8-bit encoding; other exceptions have only what().
  const auto* error = dynamic_cast<const odbc::Error*>(&e);
  desktop.MessageBox(routine + QStringLiteral("\r\n\r\n") +
                         (error ? error->description() : QString::fromLocal8Bit(e.what())) +
                         (advice.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + advice),
                     MsgButtons::Ok, MsgIcon::Exclamation);
}

}  // namespace

bool Connect(ErpSession& session, const ErpLocation& location, Desktop& desktop) {
  desktop.SetBusy(true);
  desktop.DoEvents();
  try {
    // The password callback runs only for servers with a login. `typed` passes straight through to
    // LoginPassword, which is how OpenConnection learns that the password came from a box.
    OpenConnection(
        session.connection, location, [&](const QString& user, const QString& server, bool* typed) {
          return LoginPassword(
              user, server, [&](const QString& prompt) { return desktop.PasswordBox(prompt, kAppTitle); },
              typed);
        });
  } catch (const std::exception& e) {
    // Busy goes off before the box opens, since the user has to answer it.
    desktop.SetBusy(false);
    desktop.DoEvents();
    Report(desktop, QStringLiteral("Connect"), e,
           QStringLiteral(
               "No se ha podido abrir la base de datos \u201c%1\u201d del servidor \u201c%2\u201d. Compruebe "
               "que "
               "el servidor está en marcha y accesible desde este equipo, y que los nombres son "
               "correctos en \u201cConfigurar Servidor y Base de Datos Brenk ERP\u201d de la barra de "
               "herramientas.")
               .arg(location.database, location.server));
    return false;
  }
  desktop.SetBusy(false);
  desktop.DoEvents();
  return true;
}

QStringList DBRegWithAttach(ErpSession& session, int32_t registroId, Desktop& desktop) {
  QStringList names;
  try {
    ReadAttachmentNames(session.connection, session.companyId, registroId, names);
  } catch (const std::exception& e) {
    Report(desktop, QStringLiteral("DBRegWithAttach"), e);
  }
  return names;
}

bool dbRegFileAttach(ErpSession& session, int32_t registroId, const QString& containerPath, Desktop& desktop,
                     const AttachProgress& progress) {
  try {
    const AttachmentCheck check = CheckAttachment(containerPath);
    // An empty container ends without a box, so a false result does not imply that something was
    // reported.
    if (check.status == AttachmentCheck::Status::Empty) return false;
    if (check.status == AttachmentCheck::Status::NameTooLong) {
      desktop.MessageBox(kNameTooLongMessage, MsgButtons::Ok, MsgIcon::Information);
      return false;
    }
    // Asked before the transaction: no lock is held while the question waits for the user.
    const QStringList replaced =
        ReplacedAttachments(DBRegWithAttach(session, registroId, desktop), check.name);
    // The list keeps the stored spelling: storing "factura.pdf" over "Factura.PDF" asks here and
    // later deletes "Factura.PDF".
    if (!replaced.isEmpty()) {
      const MsgAnswer answer = desktop.MessageBox(
          QStringLiteral("Este documento ya contiene un archivo adjunto con el mismo nombre. Si continua se "
                         "sobreescribirá ¿Está seguro?"),
          MsgButtons::YesNo, MsgIcon::Question, {}, MsgAnswer::Yes);
      if (answer != MsgAnswer::Yes) return false;
    }
    // Progress arrives while the transaction is open, and DoEvents handles window events at that
    // point. A container below 16384 bytes has no whole piece and finishes without a call.
    StoreAttachment(session.connection, session.companyId, registroId, containerPath, check.name, replaced,
                    [&](int64_t done, int64_t total) {
                      if (progress) progress(done, total);
                      desktop.DoEvents();
                    });
    return true;
  } catch (const std::exception& e) {
    Report(desktop, QStringLiteral("dbRegFileAttach"), e);
    return false;
  }
}

}  // namespace sorvani
