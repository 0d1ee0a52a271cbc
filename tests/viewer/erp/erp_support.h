// Shared pieces of the ERP tests: a scripted desktop, private ODBC driver registrations, throwaway
// databases on SQLite and PostgreSQL, and content hashes.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app.h"
#include "desktop.h"
#include "erp/dialect.h"
#include "erp/odbc.h"
#include "test_support.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace erptest {

struct Shown {
  QString text;
  sorvani::MsgButtons buttons;
  sorvani::MsgIcon icon;
  QString title;
  sorvani::MsgAnswer defaultAnswer;
};

class ScriptedDesktop final : public sorvani::Desktop {
 public:
  std::vector<Shown> messages;
  std::deque<sorvani::MsgAnswer> answers;  // for Yes/No questions; No when none is left
  std::deque<std::optional<QString>> passwords;
  int passwordBoxes = 0;
  int doEvents = 0;
  int busyOn = 0;
  int busyOff = 0;
  std::function<void()> onDoEvents;

  sorvani::MsgAnswer MessageBox(const QString& text, sorvani::MsgButtons buttons, sorvani::MsgIcon icon,
                                const QString& title, sorvani::MsgAnswer defaultAnswer) override;
  std::optional<QString> InputBox(const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> PasswordBox(const QString&, const QString&) override;
  std::optional<QString> OpenFileName(const sorvani::FileDialogRequest&) override { return {}; }
  std::optional<QString> SaveFileName(const sorvani::FileDialogRequest&) override { return {}; }
  bool OpenUrl(const QUrl&) override;
  void SetBusy(bool busy) override { ++(busy ? busyOn : busyOff); }
  void DoEvents() override;
  [[noreturn]] void EndProcess(int code) override;
};

using testing_support::TempDir;

// Points ODBCSYSINI at a private odbcinst.ini ("SQLite3", "PostgreSQL Unicode" without the
// connection log, FreeTDS as "SQL Server") and SORVANI_INI at a private settings file in dir.
void UsePrivateEnvironment(const std::filesystem::path& dir);

std::string ReadText(const std::filesystem::path& file);

// Writes size bytes of a reproducible pattern.
void WritePattern(const std::filesystem::path& file, int64_t size, uint32_t seed);
std::string Sha256OfFile(const std::filesystem::path& file);

// The PostgreSQL cluster the ctest fixture started; std::nullopt when there is none.
struct Cluster {
  std::string host;
  int port = 0;
};
std::optional<Cluster> RunningCluster();

// A database with the ERP schema that lives as long as the object.
class TestDatabase {
 public:
  // For PostgreSQL the cluster must be running.
  TestDatabase(sorvani::Dialect dialect, const std::filesystem::path& dir);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  sorvani::Dialect dialect() const { return dialect_; }
  QString driver() const;
  QString server() const { return server_; }
  QString database() const { return database_; }
  QString user() const;

  // A separate connection for checking what the routines wrote.
  sorvani::odbc::Connection& admin() { return admin_; }
  std::vector<QStringList> Rows(const QString& sql, const sorvani::odbc::Params& params = {});
  // SHA-256 of the stored Archivo of one attachment; "NULL" for a NULL column, "" without a row.
  std::string StoredSha256(int16_t company, int32_t entry, const QString& name);
  int64_t StoredLength(int16_t company, int32_t entry, const QString& name);

  // The settings the routines read (DRIVER, USER); returns where the database is.
  sorvani::ErpLocation Configure() const;

 private:
  sorvani::Dialect dialect_;
  QString server_;
  QString database_;
  std::string pgDatabase_;
  sorvani::odbc::Connection admin_;
};

std::string Sha256(const std::string& bytes);

// The statements of an SQL script (one per ";" at a line's end; "--" comment lines skipped).
std::vector<std::string> Statements(const std::string& script);

}  // namespace erptest
