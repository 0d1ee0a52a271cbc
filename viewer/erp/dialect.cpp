#include "erp/dialect.h"

namespace sorvani {
namespace {

constexpr DialectInfo kDialects[] = {
    // sp_getapplock answers a time-out with a negative result, not an error: turn it into one.
    {Dialect::SqlServer, "", "", "",
     "DECLARE @r int; EXEC @r = sp_getapplock @Resource = 'tblFiles/%1', @LockMode = 'Exclusive', "
     "@LockOwner = 'Transaction', @LockTimeout = 60000; IF @r < 0 RAISERROR('tblFiles/%1', 16, 1)"},
    {Dialect::PostgreSql, "", "", "", "SELECT pg_advisory_xact_lock(1032, %1)"},
    // A write transaction from the start: a deferred one would let two stores read the same MAX.
    {Dialect::Sqlite, "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK", ""},
};

}  // namespace

Dialect DialectForDriver(const QString& driver) {
  if (driver.contains(QStringLiteral("sqlite"), Qt::CaseInsensitive)) return Dialect::Sqlite;
  if (driver.contains(QStringLiteral("postgres"), Qt::CaseInsensitive) ||
      driver.contains(QStringLiteral("psql"), Qt::CaseInsensitive)) {
    return Dialect::PostgreSql;
  }
  return Dialect::SqlServer;
}

const DialectInfo& Info(Dialect dialect) {
  for (const DialectInfo& info : kDialects) {
    if (info.kind == dialect) return info;
  }
  return kDialects[0];
}

QString OdbcValue(const QString& value) {
  if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')) return value;
  QString quoted = value;
  quoted.replace(QStringLiteral("}"), QStringLiteral("}}"));
  return QStringLiteral("{") + quoted + QStringLiteral("}");
}

QString BuildConnectionString(const ConnectionSettings& s) {
  QString driver = s.driver;
  driver.replace(QStringLiteral("}"), QStringLiteral("}}"));
  QString text = QStringLiteral("driver={") + driver + QStringLiteral("}");
  const Dialect dialect = DialectForDriver(s.driver);
  if (dialect == Dialect::Sqlite) {
    // The file must exist: an empty new database would only fail later, less clearly. The busy
    // time-out matches the statement time-out.
    return text + QStringLiteral(";Database=") + OdbcValue(s.database) +
           QStringLiteral(";NoCreat=1;Timeout=60000");
  }
  QString server = s.server;
  QString port;
  if (dialect == Dialect::PostgreSql) {
    // "host,port" as SQL Server writes it; the PostgreSQL driver takes the port apart.
    const auto comma = server.lastIndexOf(u',');
    if (comma >= 0) {
      bool numeric = false;
      server.mid(comma + 1).trimmed().toUInt(&numeric);
      if (numeric) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma);
      }
    }
  }
  text += QStringLiteral(";server=") + OdbcValue(server);
  if (!port.isEmpty()) text += QStringLiteral(";port=") + port;
  text += QStringLiteral(";uid=") + OdbcValue(s.user) + QStringLiteral(";pwd=") + OdbcValue(s.password) +
          QStringLiteral(";Database=") + OdbcValue(s.database);
  if (dialect == Dialect::SqlServer) {
    // Without a TDS version FreeTDS can hang for minutes on a peer that never answers.
    text += QStringLiteral(";TDS_Version=") +
            OdbcValue(s.tdsVersion.isEmpty() ? QStringLiteral("7.4") : s.tdsVersion);
  }
  return text;
}

}  // namespace sorvani
