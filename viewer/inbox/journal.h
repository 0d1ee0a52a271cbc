// The verification journal: one row per verification (result line, time, the container's SHA-256
// and the signer certificate's fingerprint), kept as proof apart from the customer's ERP. By
// default a SQLite file in the user's data folder; for a team, a shared database named in section
// JOURNAL of the settings file, in tables of its own, reached through the same ODBC layer.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "erp/database.h"
#include "erp/dialect.h"
#include "erp/odbc.h"

namespace sorvani::inbox {

struct JournalEntry {
  int64_t id = 0;  // given by Record
  QString containerSha256;
  QString containerPath;
  QString resultLine;
  QString code;     // the result line's code ("00", "12", ...)
  QString verdict;  // as the inbox shows it
  QDateTime verifiedAt;
  QString certificateSha256;  // empty without a signer certificate
};

// Where the journal lives. An empty driver means the default SQLite file.
struct JournalLocation {
  QString driver;
  QString server;
  QString database;  // the file for SQLite
  QString user;
};

// $XDG_DATA_HOME/sorvani/journal.sqlite (~/.local/share when unset).
std::filesystem::path DefaultJournalPath();

// DRIVER, SERVER, DATABASE and USER of section JOURNAL; without a DRIVER, the default SQLite file.
JournalLocation ReadJournalLocation();

class Journal {
 public:
  // Opens the journal and creates its table and index when missing. For SQLite the file and its
  // folder (mode 0700) are created; for a server the password comes from `password` (the keyring,
  // as for the ERP login). Throws odbc::Error.
  void Open(const JournalLocation& location, const PasswordSource& password = {});
  bool IsOpen() const { return connection_.IsOpen(); }
  void Close() noexcept { connection_.Close(); }

  // One committed insert: once it returns, the entry survives a crash of the process. Returns the
  // entry's id.
  int64_t Record(const JournalEntry& entry);

  // Every entry of the container, newest first.
  std::vector<JournalEntry> History(const QString& containerSha256);

  odbc::Connection& connection() { return connection_; }

 private:
  void CreateTables();

  odbc::Connection connection_;
  Dialect dialect_ = Dialect::Sqlite;
};

}  // namespace sorvani::inbox
