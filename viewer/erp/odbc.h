// A thin RAII layer over the ODBC C API (unixODBC): one connection, statements with bound
// parameters (text travels as UTF-16), forward-only read-only cursors, and binary parameters
// streamed with data-at-execution. Every failure throws odbc::Error with the driver's description.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace sorvani::odbc {

// The description is the driver's diagnostic text, already cleaned of the connection's secret.
class Error : public std::runtime_error {
 public:
  explicit Error(const QString& description);
  const QString& description() const { return description_; }

 private:
  QString description_;
};

using Param = std::variant<int32_t, QString>;
using Params = std::vector<Param>;

// Replaces every occurrence of secret (and its ODBC brace-quoted form) by asterisks.
QString MaskSecret(QString text, const QString& secret);

class Statement;

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // secret is masked out of every error description of this connection (drivers may echo it).
  void Open(const QString& connectionString, int loginTimeoutSeconds, int queryTimeoutSeconds,
            const QString& secret);
  bool IsOpen() const { return dbc_ != nullptr && open_; }
  // Closes and frees the handles; errors while closing are ignored.
  void Close() noexcept;

  // Runs one statement that returns no rows.
  void Execute(const QString& sql, const Params& params = {});
  // Every row of a forward-only read-only query, each value as text (NULL as empty).
  std::vector<QStringList> Query(const QString& sql, const Params& params = {});

  void SetAutoCommit(bool on);
  void EndTransaction(bool commit);

  int queryTimeout() const { return queryTimeout_; }
  const QString& secret() const { return secret_; }
  void* dbc() const { return dbc_; }

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool open_ = false;
  int queryTimeout_ = 0;
  QString secret_;
};

enum class Cursor { ForwardOnly, KeysetReadOnly };

// One statement on an open connection; its cursor is closed and its handle freed on destruction.
class Statement {
 public:
  explicit Statement(Connection& connection, Cursor cursor = Cursor::ForwardOnly);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Execute(const QString& sql, const Params& params = {});

  // Writes piece after piece into a binary parameter that follows params (its placeholder is
  // the last one). The writer calls put(data, size) for each piece; the pieces must add up to
  // length bytes exactly.
  using PutData = std::function<void(const void* data, std::size_t size)>;
  void ExecuteStreaming(const QString& sql, const Params& params, int64_t length,
                        const std::function<void(const PutData& put)>& writer);

  bool Fetch();
  int ColumnCount();
  QString ColumnName(int column);  // columns count from 0
  QString Text(int column);        // NULL as empty
  // Reads a binary column in pieces; returns false for NULL.
  bool ReadBinary(int column, const std::function<void(const char* data, std::size_t size)>& sink);
  void CloseCursor() noexcept;

 private:
  void Prepare(const QString& sql, const Params& params);
  [[noreturn]] void Fail(short rc, const char* what);
  void Check(short rc, const char* what);

  Connection& connection_;
  void* stmt_ = nullptr;
  std::vector<std::u16string> texts_;
  std::vector<int32_t> ints_;
  std::vector<long> indicators_;
};

}  // namespace sorvani::odbc
