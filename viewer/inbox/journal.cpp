/*
 * Stores verifications in one table over ODBC and reads them back by container hash, in the SQL of
 * SQLite, PostgreSQL or SQL Server. Open picks the dialect from the driver's name, connects and
 * creates what is missing; it has to come before Record and History, which use the connection and,
 * for inserts, the dialect it left behind. The column list, the bound parameters and the positions
 * read back share one order, and hashes are put in lower case both when written and when looked
 * up.
 */
#include "inbox/journal.h"

#include <system_error>

#include "platform/os/environment.h"
#include "settings.h"

namespace sorvani::inbox {
namespace {

const QString kSection = QStringLiteral("JOURNAL");
constexpr int kLoginTimeout = 30;
constexpr int kCommandTimeout = 60;

// The order is a contract: Record binds its seven values in it, and History reads them from
// positions 1 to 7, after the id at 0. A column added or moved here has to change in both, and in
// the three table definitions.
const QString kColumns = QStringLiteral(
    "container_sha256, container_path, result_line, code, verdict, verified_at, certificate_sha256");

// Times are kept as text in UTC with milliseconds, so 10:30 in a zone one hour ahead is stored as
// 09:30:00.000Z. The fixed width and single zone make alphabetical order the same as time order,
// which History's ORDER BY relies on. An invalid time becomes the present one, as the column
// doesn't accept null.
QString TimeText(const QDateTime& time) {
  return (time.isValid() ? time : QDateTime::currentDateTimeUtc()).toUTC().toString(Qt::ISODateWithMs);
}

// The SQLite file is created when missing, with its writes made durable at each commit: WAL keeps
// a crash in the middle of a write from touching committed pages, FULL syncs the log on commit.
QString SqliteConnectionString(const QString& driver, const QString& file) {
  QString d = driver;
  // Inside a braced ODBC value a closing brace is written twice, or it would end the value early:
  // a driver named a}b becomes {a}}b}.
  d.replace(QStringLiteral("}"), QStringLiteral("}}"));
  return QStringLiteral("driver={") + d + QStringLiteral("};Database=") + OdbcValue(file) +
         QStringLiteral(";Timeout=60000;JournalMode=WAL;SyncPragma=FULL");
}

// Makes the folder for the SQLite file. A folder that exists already is left as it is, permissions
// included; the owner-only mode goes to the last folder of the path, while parents created on the
// way keep the default mode.
void MakePrivateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return;
  std::filesystem::create_directories(folder.parent_path(), ec);
  // Both tests are needed: create_directory also returns false, without an error, when the folder
  // has appeared in the meantime. A failure to create the parents isn't checked above because it
  // surfaces here as well.
  if (!std::filesystem::create_directory(folder, ec) && ec) {
    throw odbc::Error(QStringLiteral("No se ha podido crear la carpeta del historial: ") +
                      QString::fromStdString(ec.message()));
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
}

}  // namespace

std::filesystem::path DefaultJournalPath() {
  return platform::os::UserDataFolder() / "sorvani" / "journal.sqlite";
}

JournalLocation ReadJournalLocation() {
  JournalLocation location;
  location.driver = ReadIniValue(kSection, QStringLiteral("DRIVER"));
  location.server = ReadIniValue(kSection, QStringLiteral("SERVER"));
  location.database = ReadIniValue(kSection, QStringLiteral("DATABASE"));
  location.user = ReadIniValue(kSection, QStringLiteral("USER"));
  return location;
}

// Can be called again to move to another journal, since the previous connection is closed first.
// SQLite takes a file and no password; the other dialects need a password source that returns one,
// and without it the call throws before connecting.
void Journal::Open(const JournalLocation& location, const PasswordSource& password) {
  connection_.Close();
  const QString driver = location.driver.isEmpty() ? QStringLiteral("SQLite3") : location.driver;
  dialect_ = DialectForDriver(driver);
  if (dialect_ == Dialect::Sqlite) {
    // The path goes through UTF-16 in both directions, so accented letters in a folder's name
    // don't depend on the narrow character encoding.
    std::filesystem::path file = location.database.isEmpty()
                                     ? DefaultJournalPath()
                                     : std::filesystem::path(location.database.toStdU16String());
    MakePrivateFolder(file.parent_path());
    connection_.Open(SqliteConnectionString(driver, QString::fromStdU16String(file.u16string())),
                     kLoginTimeout, kCommandTimeout, {});
  } else {
    ConnectionSettings settings;
    settings.driver = driver;
    settings.server = location.server;
    settings.database = location.database;
    settings.user = location.user;
    bool typed = false;
    auto given = password ? password(settings.user, settings.server, &typed) : std::nullopt;
    if (!given) throw odbc::Error(QStringLiteral("No se ha indicado la contraseña de conexión."));
    settings.password = *given;
    // QString copies on write: filling this one detaches it and leaves settings.password intact
    // for the connection string built next.
    given->fill(u'\0');
    QString text = BuildConnectionString(settings);
    try {
      connection_.Open(text, kLoginTimeout, kCommandTimeout, settings.password);
    } catch (...) {
      // An exception skips the two fills after the block, so they are repeated here before it is
      // passed on unchanged.
      text.fill(u'\0');
      settings.password.fill(u'\0');
      throw;
    }
    text.fill(u'\0');
    settings.password.fill(u'\0');
  }
  CreateTables();
}

// Runs at every Open, so each statement has to do nothing when its object exists.
void Journal::CreateTables() {
  switch (dialect_) {
    case Dialect::Sqlite:
      connection_.Execute(QStringLiteral(
          "CREATE TABLE IF NOT EXISTS sorvani_journal (id INTEGER PRIMARY KEY AUTOINCREMENT, "
          "container_sha256 TEXT NOT NULL, container_path TEXT, result_line TEXT, code TEXT, verdict TEXT, "
          "verified_at TEXT NOT NULL, certificate_sha256 TEXT)"));
      connection_.Execute(QStringLiteral(
          "CREATE INDEX IF NOT EXISTS sorvani_journal_sha256 ON sorvani_journal (container_sha256)"));
      break;
    case Dialect::PostgreSql:
      connection_.Execute(QStringLiteral(
          "CREATE TABLE IF NOT EXISTS sorvani_journal (id BIGSERIAL PRIMARY KEY, container_sha256 TEXT NOT "
          "NULL, container_path TEXT, result_line TEXT, code TEXT, verdict TEXT, verified_at TEXT NOT NULL, "
          "certificate_sha256 TEXT)"));
      connection_.Execute(QStringLiteral(
          "CREATE INDEX IF NOT EXISTS sorvani_journal_sha256 ON sorvani_journal (container_sha256)"));
      break;
    case Dialect::SqlServer:
      // The existence test is written out through OBJECT_ID, where 'U' means a user table, because
      // SQL Server's CREATE TABLE has no IF NOT EXISTS. The hash has a bounded length as
      // NVARCHAR(MAX) can't be an index key; 64 characters hold the 32 bytes of a SHA-256 in
      // hexadecimal.
      connection_.Execute(QStringLiteral(
          "IF OBJECT_ID('sorvani_journal', 'U') IS NULL CREATE TABLE sorvani_journal (id BIGINT IDENTITY "
          "PRIMARY KEY, container_sha256 NVARCHAR(64) NOT NULL, container_path NVARCHAR(MAX), result_line "
          "NVARCHAR(MAX), code NVARCHAR(8), verdict NVARCHAR(64), verified_at NVARCHAR(32) NOT NULL, "
          "certificate_sha256 NVARCHAR(64))"));
      connection_.Execute(QStringLiteral(
          "IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'sorvani_journal_sha256') CREATE INDEX "
          "sorvani_journal_sha256 ON sorvani_journal (container_sha256)"));
      break;
  }
}

int64_t Journal::Record(const JournalEntry& e) {
  // The values follow kColumns one by one; the placeholders carry no names, so a swapped pair
  // would be stored in the wrong columns without an error.
  const odbc::Params params = {
      e.containerSha256.toLower(),  e.containerPath, e.resultLine, e.code, e.verdict, TimeText(e.verifiedAt),
      e.certificateSha256.toLower()};
  const QString values = QStringLiteral(" VALUES (?, ?, ?, ?, ?, ?, ?)");
  // Auto-commit is on: each insert is its own committed transaction.
  std::vector<QStringList> rows;
  // Each dialect returns the new id in its own way. SQLite is asked afterwards, and
  // last_insert_rowid belongs to the connection, so inserts by other processes don't disturb it.
  // The other two return the id from the insert itself.
  switch (dialect_) {
    case Dialect::Sqlite:
      connection_.Execute(QStringLiteral("INSERT INTO sorvani_journal (") + kColumns + u')' + values, params);
      rows = connection_.Query(QStringLiteral("SELECT last_insert_rowid()"));
      break;
    case Dialect::PostgreSql:
      rows = connection_.Query(QStringLiteral("INSERT INTO sorvani_journal (") + kColumns + u')' + values +
                                   QStringLiteral(" RETURNING id"),
                               params);
      break;
    case Dialect::SqlServer:
      rows = connection_.Query(QStringLiteral("INSERT INTO sorvani_journal (") + kColumns +
                                   QStringLiteral(") OUTPUT INSERTED.id") + values,
                               params);
      break;
  }
  // An id of 0 means that the database returned no row.
  return rows.empty() ? 0 : rows.front().value(0).toLongLong();
}

std::vector<JournalEntry> Journal::History(const QString& containerSha256) {
  std::vector<JournalEntry> entries;
  // Entries with the same millisecond are ordered by id, so of ids 7 and 8 the later insert, 8,
  // comes first.
  const auto rows = connection_.Query(QStringLiteral("SELECT id, ") + kColumns +
                                          QStringLiteral(" FROM sorvani_journal WHERE container_sha256 = ? "
                                                         "ORDER BY verified_at DESC, id DESC"),
                                      {containerSha256.toLower()});
  for (const QStringList& r : rows) {
    JournalEntry e;
    e.id = r.value(0).toLongLong();
    e.containerSha256 = r.value(1);
    e.containerPath = r.value(2);
    e.resultLine = r.value(3);
    e.code = r.value(4);
    e.verdict = r.value(5);
    e.verifiedAt = QDateTime::fromString(r.value(6), Qt::ISODateWithMs);
    e.certificateSha256 = r.value(7);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace sorvani::inbox
