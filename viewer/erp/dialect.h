// What differs between the database servers the viewer reaches through ODBC: how the connection
// string is built and how the attachment numbers of a company are locked for one store.
#pragma once

#include <QString>

#include <cstdint>

namespace sorvani {

enum class Dialect { SqlServer, PostgreSql, Sqlite };

struct DialectInfo {
  Dialect kind;
  // Transaction control: when begin is empty the connection's auto-commit is switched off instead,
  // and commit/rollback go through the ODBC call.
  const char* begin;
  const char* commit;
  const char* rollback;
  // Run first in the transaction; holds the company's attachment numbers until it ends. "%1" is the
  // company id. Empty when beginning the transaction already locks enough.
  const char* lockCompany;
};

// From the ODBC driver name (the DRIVER setting): SQLite and PostgreSQL drivers by name, anything
// else is taken for SQL Server.
Dialect DialectForDriver(const QString& driver);
const DialectInfo& Info(Dialect dialect);

// An attribute value as ODBC wants it: as is, or in braces (with "}" doubled) when it holds ";",
// "{" or "}".
QString OdbcValue(const QString& value);

struct ConnectionSettings {
  QString driver;      // DRIVER, default "SQL Server"
  QString server;      // ServerName; "host,port" for a non-default port
  QString user;        // USER, default "Brenk"
  QString password;    // never from the settings file
  QString database;    // DatabaseName; the file path for SQLite
  QString tdsVersion;  // TDS_VERSION, default "7.4" (SQL Server only)
};

QString BuildConnectionString(const ConnectionSettings& settings);

}  // namespace sorvani
