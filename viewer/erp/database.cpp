/*
 * Opens the ERP connection and stores container files as rows of tblFiles, raising on failure
 * instead of prompting. A store follows a fixed order: CheckAttachment yields the name,
 * ReplacedAttachments picks the rows to drop from the names already read, and StoreAttachment
 * deletes, numbers and inserts in one transaction. The configured driver decides the dialect,
 * which sets how that transaction begins and how the company's numbers are locked. File contents
 * are streamed through a buffer of one piece, so the size of a container does not drive memory use
 * here.
 */
#include "erp/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "erp/password.h"
#include "settings.h"

namespace sorvani {
namespace {

// Both time-outs are in seconds.
constexpr int kLoginTimeout = 30;
constexpr int kCommandTimeout = 60;
// The SELECT and DELETE texts below spell this number out, so a change here has to be made there
// too.
constexpr int32_t kVatRegister = 1032;

QString SystemError(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

QString DriverName() {
  const QString driver = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("DRIVER"));
  return driver.isEmpty() ? QStringLiteral("SQL Server") : driver;
}

// The container's final name component; "\" separates as well as "/" (names from other systems).
QString AttachmentName(const QString& path) {
  // Without a separator both searches give -1, and mid(0) returns the whole path as the name.
  const auto slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
  return path.mid(slash + 1);
}

// Owns a read-only descriptor. The constructor throws when the open fails, so a File that exists
// has a valid descriptor for the destructor to close; copying is deleted because two owners would
// close it twice.
class File {
 public:
  explicit File(const QString& path) : fd_(::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw odbc::Error(SystemError(errno));
  }
  ~File() { ::close(fd_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int64_t Length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw odbc::Error(SystemError(errno));
    return st.st_size;
  }
  // Fills the whole buffer or throws. A read may return fewer bytes than asked or be interrupted
  // by a signal, so it repeats until `size` is reached; reaching the end early means the file
  // shrank after Length() was taken.
  void ReadExactly(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, buffer + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw odbc::Error(SystemError(errno));
      if (n == 0) throw odbc::Error(QStringLiteral("El archivo ha cambiado de tamaño durante la lectura."));
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};

// Runs the body in one transaction that first locks the company's attachment numbers; rolls back
// when the body throws.
template <typename Body>
void InCompanyTransaction(odbc::Connection& connection, int16_t company, Body&& body) {
  // SQLite gets explicit BEGIN/COMMIT/ROLLBACK statements, the other dialects switch auto-commit
  // off and end through the ODBC call. The two ways must not be mixed within one transaction.
  const DialectInfo& dialect = Info(ErpDialect());
  const bool explicitStatements = *dialect.begin != '\0';
  if (explicitStatements) {
    connection.Execute(QString::fromLatin1(dialect.begin));
  } else {
    connection.SetAutoCommit(false);
  }
  try {
    // The lock statement is destroyed before the body runs, but the lock belongs to the
    // transaction and lasts until commit or rollback.
    if (*dialect.lockCompany != '\0') {
      odbc::Statement lock(connection);
      lock.Execute(QString::fromLatin1(dialect.lockCompany).arg(company));
    }
    body();
    if (explicitStatements) {
      connection.Execute(QString::fromLatin1(dialect.commit));
    } else {
      // The commit comes before auto-commit is restored, so that its failure still reaches the
      // rollback below.
      connection.EndTransaction(true);
      connection.SetAutoCommit(true);
    }
  } catch (...) {
    try {
      if (explicitStatements) {
        connection.Execute(QString::fromLatin1(dialect.rollback));
      } else {
        connection.EndTransaction(false);
        connection.SetAutoCommit(true);
      }
    } catch (const odbc::Error&) {
      // The first failure is the one to report.
    }
    throw;
  }
}

}  // namespace

Dialect ErpDialect() {
  return DialectForDriver(DriverName());
}

// Leaves the connection either open or closed with the cause rethrown. The driver name is read
// once into the settings, so the login decision and the connection string follow the same dialect.
void OpenConnection(odbc::Connection& connection, const ErpLocation& location,
                    const PasswordSource& password) {
  bool typed = false;
  try {
    connection.Close();
    ConnectionSettings settings;
    settings.driver = DriverName();
    settings.server = location.server;
    settings.database = location.database;
    settings.tdsVersion = ReadIniValue(QStringLiteral("MAIN"), QStringLiteral("TDS_VERSION"));
    if (DialectForDriver(settings.driver) != Dialect::Sqlite) {
      // The embedded database has no login; any other asks for the password.
      settings.user = LoginUserId();
      // An empty password source counts as no password given and ends in the exception below.
      auto given = password ? password(settings.user, settings.server, &typed) : std::nullopt;
      if (!given) throw odbc::Error(QStringLiteral("No se ha indicado la contraseña de conexión."));
      settings.password = *given;
      given->fill(u'\0');
    }
    QString connectionString = BuildConnectionString(settings);
    // The password is also passed on its own, because the connection needs it to mask driver
    // messages.
    connection.Open(connectionString, kLoginTimeout, kCommandTimeout, settings.password);
    connectionString.fill(u'\0');
    settings.password.fill(u'\0');
  } catch (...) {
    // A typed password the server refused is asked again next time.
    if (typed) ForgetTypedPassword();
    connection.Close();
    throw;
  }
}

void ReadAttachmentNames(odbc::Connection& connection, int16_t company, int32_t registroId,
                         QStringList& names) {
  // The two values placed into the SQL text are integers, so they need no quoting.
  odbc::Statement statement(connection);
  statement.Execute(QStringLiteral("Select NombreArchivo from tblFiles Where IdEmpresa=%1 and "
                                   "IdTableparent=1032 and iditemparent=%2 order by NombreArchivo")
                        .arg(company)
                        .arg(registroId));
  while (statement.Fetch()) names << statement.Text(0);
}

AttachmentCheck CheckAttachment(const QString& path) {
  AttachmentCheck check;
  std::error_code ec;
  // The error_code overload reports a missing or unreadable file through `ec`, which is rethrown
  // as the error type whose text is shown unchanged. Emptiness is tested before the name, so an
  // empty file with a name that is too long counts as Empty.
  const auto size = std::filesystem::file_size(std::filesystem::path(path.toStdU16String()), ec);
  if (ec) throw odbc::Error(QString::fromLocal8Bit(ec.message()));
  check.name = AttachmentName(path);
  if (size == 0) {
    check.status = AttachmentCheck::Status::Empty;
  } else if (check.name.size() > 255) {
    check.status = AttachmentCheck::Status::NameTooLong;
  }
  return check;
}

QStringList ReplacedAttachments(const QStringList& existing, const QString& name) {
  QStringList replaced;
  for (const QString& e : existing) {
    if (e.compare(name, Qt::CaseInsensitive) == 0) replaced << e;
  }
  return replaced;
}

void StoreAttachment(odbc::Connection& connection, int16_t company, int32_t registroId, const QString& path,
                     const QString& name, const QStringList& replaced, const AttachProgress& progress) {
  // The file is opened and measured before the transaction, so a missing or oversized file fails
  // without taking the lock.
  File file(path);
  const int64_t length = file.Length();
  // The count of whole pieces is a 16-bit number: 512 MiB and more cannot be stored.
  if (length / kAttachPiece > INT16_MAX) throw odbc::Error(QStringLiteral("Desbordamiento"));

  InCompanyTransaction(connection, company, [&] {
    // Deletion precedes the MAX query, so a replaced row no longer counts: if it held the highest
    // number, 7, and 6 remains, the new row gets 7 again.
    for (const QString& existing : replaced) {
      connection.Execute(QStringLiteral("DELETE FROM tblFiles WHERE IdEmpresa=? AND IdTableParent=1032 AND "
                                        "IdItemParent=? AND NombreArchivo=?"),
                         {int32_t{company}, registroId, existing});
    }
    const auto rows = connection.Query(
        QStringLiteral("SELECT MAX(IdNumero) from tblFiles WHERE IdEmpresa=%1").arg(company));
    // MAX over no rows still returns one row holding NULL, which Text gives as an empty string;
    // numbering then starts at 1. Numbers run per company, not per entry.
    const QString max = rows.empty() || rows.front().isEmpty() ? QString() : rows.front().front();
    int64_t number = 1;
    if (!max.isEmpty()) {
      bool ok = false;
      number = max.toLongLong(&ok) + 1;
      if (!ok || number > INT32_MAX) throw odbc::Error(QStringLiteral("Desbordamiento"));
    }

    std::vector<char> piece(kAttachPiece);
    odbc::Statement insert(connection);
    insert.ExecuteStreaming(
        QStringLiteral(
            "INSERT INTO tblFiles (IdEmpresa, IdNumero, IdTableParent, IdItemParent, NombreArchivo, "
            "Archivo) VALUES (?, ?, ?, ?, ?, ?)"),
        {int32_t{company}, static_cast<int32_t>(number), kVatRegister, registroId, name}, length,
        [&](const odbc::Statement::PutData& put) {
          // The odd piece first, then whole pieces, telling the caller after each.
          const auto first = static_cast<std::size_t>(length % kAttachPiece);
          // For 40000 bytes the odd piece is 40000 % 16384 = 7232, followed by two whole pieces,
          // with progress reported at 23616 and 40000. An exact multiple of 16384 has no odd
          // piece.
          if (first != 0) {
            file.ReadExactly(piece.data(), first);
            put(piece.data(), first);
          }
          for (int64_t i = 0; i < length / kAttachPiece; ++i) {
            file.ReadExactly(piece.data(), piece.size());
            put(piece.data(), piece.size());
            if (progress) progress(static_cast<int64_t>(first) + (i + 1) * kAttachPiece, length);
          }
        });
  });
}

}  // namespace sorvani
