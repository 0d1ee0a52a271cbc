/*
 * Wraps the ODBC C API in a Connection that owns the environment and connection handles and a
 * Statement that owns one statement handle. A statement is prepared with its parameters, executed,
 * then read row by row with Fetch and column by column with Text or ReadBinary; ExecuteStreaming
 * also feeds one long binary value while the statement runs. Failed calls that are checked become
 * an Error built from the driver's diagnostics, with the connection's password masked. Text
 * crosses the boundary as UTF-16, and columns count from 0 here but from 1 in ODBC.
 */
#include "erp/odbc.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <type_traits>

namespace sorvani::odbc {
namespace {

static_assert(std::is_same_v<SQLLEN, long>, "indicator buffers are declared as long");
// The casts in W() depend on this: they reinterpret the buffer and convert nothing.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "text travels as UTF-16");

const SQLWCHAR* W(const std::u16string& s) {
  return reinterpret_cast<const SQLWCHAR*>(s.c_str());
}
SQLWCHAR* W(char16_t* s) {
  return reinterpret_cast<SQLWCHAR*>(s);
}

bool Ok(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// All diagnostic records of a handle, one per line.
QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  QString text;
  // Records count from 1, and the loop ends at the first number for which the driver has no
  // record.
  for (SQLSMALLINT record = 1;; ++record) {
    char16_t state[6] = {};
    SQLINTEGER native = 0;
    char16_t message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, W(state), &native, W(message),
                                        static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!Ok(rc)) break;
    if (!text.isEmpty()) text += QStringLiteral("\r\n");
    // `length` is the full message length even when the text was cut, so it is capped at the 1023
    // characters that fit before the terminator.
    text += QString::fromUtf16(message, std::min<int>(length, std::size(message) - 1));
  }
  return text;
}

// Diagnostics must be read while the handle is still allocated. A null handle, or one without
// records, falls back to naming the failed call.
[[noreturn]] void Throw(SQLSMALLINT type, SQLHANDLE handle, const char* what, const QString& secret) {
  QString text = handle ? Diagnostics(type, handle) : QString();
  if (text.isEmpty()) text = QStringLiteral("Error de ODBC (%1).").arg(QString::fromLatin1(what));
  throw Error(MaskSecret(text, secret));
}

}  // namespace

// what() carries the text as UTF-8, while description() keeps the QString itself.
Error::Error(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

QString MaskSecret(QString text, const QString& secret) {
  // An empty search string would match at every position and scatter masks through the text.
  if (secret.isEmpty()) return text;
  const QString mask = QStringLiteral("********");
  QString quoted = secret;
  quoted.replace(QStringLiteral("}"), QStringLiteral("}}"));
  quoted = QStringLiteral("{") + quoted + QStringLiteral("}");
  // The quoted form goes first. A password "a}b" stands in a connection string as "{a}}b}", which
  // the plain search would miss; "a;b" stands as "{a;b}", where a plain search first would leave
  // the braces behind.
  text.replace(quoted, mask);
  text.replace(secret, mask);
  return text;
}

// --- Connection ------------------------------------------------------------------------------

Connection::~Connection() {
  Close();
}

void Connection::Open(const QString& connectionString, int loginTimeoutSeconds, int queryTimeoutSeconds,
                      const QString& secret) {
  Close();
  // Stored before the first ODBC call, so the failures below are masked as well.
  secret_ = secret;
  queryTimeout_ = queryTimeoutSeconds;
  SQLHENV env = SQL_NULL_HENV;
  // There is no environment handle to ask for diagnostics yet.
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    Throw(0, nullptr, "SQLAllocHandle", secret_);
  // Each handle goes into its member as soon as it exists, so that Close can free it if a later
  // step throws.
  env_ = env;
  // ODBC wants the version declared before a connection handle is allocated from the environment.
  if (!Ok(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    Throw(SQL_HANDLE_ENV, env, "SQLSetEnvAttr", secret_);
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) Throw(SQL_HANDLE_ENV, env, "SQLAllocHandle", secret_);
  dbc_ = dbc;
  // ODBC passes integer attributes in the pointer argument itself. The login time-out only has an
  // effect when set before connecting.
  const auto timeout = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds));
  // A driver that does not know one of the time-outs says so; the other one still holds.
  SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, timeout, 0);
  SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT, timeout, 0);
  std::u16string in = connectionString.toStdU16String();
  char16_t out[1024] = {};
  SQLSMALLINT outLength = 0;
  const SQLRETURN rc =
      SQLDriverConnectW(dbc, nullptr, const_cast<SQLWCHAR*>(W(in)), SQL_NTS, W(out),
                        static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
  // The completed connection string holds the password: wipe it at once.
  std::fill(std::begin(out), std::end(out), u'\0');
  std::fill(in.begin(), in.end(), u'\0');
  if (!Ok(rc)) {
    // The diagnostics are collected before Close, since freeing the handle discards them.
    const QString text = Diagnostics(SQL_HANDLE_DBC, dbc);
    Close();
    throw Error(
        MaskSecret(text.isEmpty() ? QStringLiteral("Error de ODBC (SQLDriverConnect).") : text, secret));
  }
  open_ = true;
}

// Releases in the order ODBC requires: disconnect, connection handle, environment. Cleared members
// make a repeated call harmless, and `open_` avoids disconnecting after a failed connect.
// Statements must be destroyed first, because disconnecting frees their handles too.
void Connection::Close() noexcept {
  if (dbc_) {
    if (open_) SQLDisconnect(static_cast<SQLHDBC>(dbc_));
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
    dbc_ = nullptr;
  }
  if (env_) {
    SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
    env_ = nullptr;
  }
  open_ = false;
}

void Connection::Execute(const QString& sql, const Params& params) {
  Statement statement(*this);
  statement.Execute(sql, params);
}

// Reads the complete result into memory, so it suits small results; NULL columns arrive as null
// strings.
std::vector<QStringList> Connection::Query(const QString& sql, const Params& params) {
  Statement statement(*this);
  statement.Execute(sql, params);
  std::vector<QStringList> rows;
  const int columns = statement.ColumnCount();
  while (statement.Fetch()) {
    QStringList row;
    for (int c = 0; c < columns; ++c) row << statement.Text(c);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Under ODBC, switching auto-commit back on commits an open transaction. A caller that wants a
// rollback must call EndTransaction(false) first.
void Connection::SetAutoCommit(bool on) {
  if (!IsOpen()) throw Error(QStringLiteral("La conexión no está abierta."));
  const auto value =
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
  if (!Ok(SQLSetConnectAttrW(static_cast<SQLHDBC>(dbc_), SQL_ATTR_AUTOCOMMIT, value, 0))) {
    Throw(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr", secret_);
  }
}

void Connection::EndTransaction(bool commit) {
  if (!IsOpen()) throw Error(QStringLiteral("La conexión no está abierta."));
  if (!Ok(SQLEndTran(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_), commit ? SQL_COMMIT : SQL_ROLLBACK))) {
    Throw(SQL_HANDLE_DBC, dbc_, "SQLEndTran", secret_);
  }
}

// --- Statement -------------------------------------------------------------------------------

Statement::Statement(Connection& connection, Cursor cursor) : connection_(connection) {
  // Keeps a reference to the connection, which therefore has to outlive the statement and stay
  // open while it is used.
  if (!connection.IsOpen()) throw Error(QStringLiteral("La conexión no está abierta."));
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connection.dbc()), &stmt))) {
    // The statement handle does not exist yet, so the diagnostics come from the connection.
    Throw(SQL_HANDLE_DBC, connection.dbc(), "SQLAllocHandle", connection.secret());
  }
  stmt_ = stmt;
  // The cursor attributes have to be in place before the statement is prepared. Their results are
  // not checked, so a driver that rejects one carries on with its own setting.
  const bool keyset = cursor == Cursor::KeysetReadOnly;
  SQLSetStmtAttrW(stmt, SQL_ATTR_CURSOR_TYPE,
                  reinterpret_cast<SQLPOINTER>(
                      static_cast<SQLULEN>(keyset ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_FORWARD_ONLY)),
                  0);
  SQLSetStmtAttrW(stmt, SQL_ATTR_CONCURRENCY,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY)), 0);
  // Some drivers (SQLite) accept the time-out without honouring it; that is not an error.
  SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.queryTimeout())), 0);
}

Statement::~Statement() {
  if (stmt_) {
    SQLFreeStmt(static_cast<SQLHSTMT>(stmt_), SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(stmt_));
  }
}

void Statement::Fail(short rc, const char* what) {
  (void)rc;
  // The return code carries no text; the message comes from the statement handle's diagnostics.
  Throw(SQL_HANDLE_STMT, stmt_, what, connection_.secret());
}

void Statement::Check(short rc, const char* what) {
  if (!Ok(rc)) Fail(rc, what);
}

// Makes the statement reusable: the old cursor is closed and the old bindings are dropped before
// the buffers they point to are cleared. Parameters are numbered from 1 in the order of `params`.
void Statement::Prepare(const QString& sql, const Params& params) {
  CloseCursor();
  SQLFreeStmt(static_cast<SQLHSTMT>(stmt_), SQL_RESET_PARAMS);
  std::u16string text = sql.toStdU16String();
  Check(SQLPrepareW(static_cast<SQLHSTMT>(stmt_), const_cast<SQLWCHAR*>(W(text)), SQL_NTS), "SQLPrepare");
  // The bound buffers must stay where they are until the statement has run.
  texts_.clear();
  ints_.clear();
  indicators_.clear();
  // Reserving up front prevents reallocation, which would move numbers, indicators and short
  // strings whose addresses are already bound. The extra indicator is for the streamed value of
  // ExecuteStreaming.
  texts_.reserve(params.size());
  ints_.reserve(params.size());
  indicators_.reserve(params.size() + 1);
  SQLUSMALLINT number = 0;
  for (const Param& param : params) {
    ++number;
    if (const auto* value = std::get_if<int32_t>(&param)) {
      ints_.push_back(*value);
      indicators_.push_back(0);
      Check(SQLBindParameter(static_cast<SQLHSTMT>(stmt_), number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                             0, 0, &ints_.back(), 0, &indicators_.back()),
            "SQLBindParameter");
    } else {
      texts_.push_back(std::get<QString>(param).toStdU16String());
      std::u16string& buffer = texts_.back();
      // The indicator counts bytes without the terminator: "abc" gives 6, and the buffer length
      // passed below is 8 with the terminator.
      const auto bytes = static_cast<SQLLEN>(buffer.size() * sizeof(char16_t));
      indicators_.push_back(bytes);
      // An empty string is still declared with size 1, as drivers may reject a size of 0; its
      // indicator of 0 keeps the value empty.
      const SQLULEN size = std::max<SQLULEN>(buffer.size(), 1);
      // Up to 4000 UTF-16 units go as ordinary variable-length text, from 4001 on as the long
      // type.
      Check(SQLBindParameter(static_cast<SQLHSTMT>(stmt_), number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                             size > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, size, 0, buffer.data(), bytes + 2,
                             &indicators_.back()),
            "SQLBindParameter");
    }
  }
}

void Statement::Execute(const QString& sql, const Params& params) {
  Prepare(sql, params);
  const SQLRETURN rc = SQLExecute(static_cast<SQLHSTMT>(stmt_));
  // ODBC 3 answers SQL_NO_DATA when an UPDATE or DELETE matches no row, so deleting an attachment
  // that is already gone is not an error.
  if (rc != SQL_NO_DATA) Check(rc, "SQLExecute");
}

// The streamed value is the last "?" in the SQL, after those in `params`. The execute call stops
// with SQL_NEED_DATA, the first SQLParamData asks for the value, `writer` sends it through `put`,
// and the next SQLParamData completes the statement. `length` must be exact, because it is
// announced before any data is sent.
void Statement::ExecuteStreaming(const QString& sql, const Params& params, int64_t length,
                                 const std::function<void(const PutData& put)>& writer) {
  Prepare(sql, params);
  const auto number = static_cast<SQLUSMALLINT>(params.size() + 1);
  // Takes the slot reserved in Prepare, so the indicators already bound stay where they are.
  indicators_.push_back(SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(length)));
  // The parameter's "buffer" is only a token handed back by SQLParamData.
  Check(
      SQLBindParameter(static_cast<SQLHSTMT>(stmt_), number, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                       static_cast<SQLULEN>(std::max<int64_t>(length, 1)), 0,
                       reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(number)), 0, &indicators_.back()),
      "SQLBindParameter");
  auto* stmt = static_cast<SQLHSTMT>(stmt_);
  SQLRETURN rc = SQLExecute(stmt);
  if (rc != SQL_NEED_DATA) {
    if (rc != SQL_NO_DATA) Check(rc, "SQLExecute");
    return;
  }
  SQLPOINTER token = nullptr;
  rc = SQLParamData(stmt, &token);
  int64_t written = 0;
  try {
    while (rc == SQL_NEED_DATA) {
      writer([&](const void* data, std::size_t size) {
        written += static_cast<int64_t>(size);
        // Counted before sending, so a piece that exceeds the announced length never reaches the
        // driver.
        if (written > length) throw Error(QStringLiteral("Se han enviado más datos de los anunciados."));
        Check(SQLPutData(stmt, const_cast<SQLPOINTER>(data), static_cast<SQLLEN>(size)), "SQLPutData");
      });
      // Checked before the next SQLParamData, which would otherwise complete the statement with a
      // short value.
      if (written != length) throw Error(QStringLiteral("Se han enviado menos datos de los anunciados."));
      rc = SQLParamData(stmt, &token);
    }
  } catch (...) {
    // Abandons the pending execution so the connection can roll back.
    SQLCancel(stmt);
    throw;
  }
  if (rc != SQL_NO_DATA) Check(rc, "SQLParamData");
}

// False means the end of the rows; a failure throws, so the two cannot be confused.
bool Statement::Fetch() {
  const SQLRETURN rc = SQLFetch(static_cast<SQLHSTMT>(stmt_));
  if (rc == SQL_NO_DATA) return false;
  Check(rc, "SQLFetch");
  return true;
}

int Statement::ColumnCount() {
  SQLSMALLINT count = 0;
  Check(SQLNumResultCols(static_cast<SQLHSTMT>(stmt_), &count), "SQLNumResultCols");
  return count;
}

QString Statement::ColumnName(int column) {
  char16_t name[256] = {};
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  Check(SQLDescribeColW(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column + 1), W(name),
                        static_cast<SQLSMALLINT>(std::size(name)), &length, &type, &size, &digits, &nullable),
        "SQLDescribeCol");
  // A name longer than the buffer is cut to its first 255 characters.
  return QString::fromUtf16(name, std::min<int>(length, std::size(name) - 1));
}

// Reads a value of unknown length in chunks. The buffer holds 4096 bytes, of which 4094 are text
// and 2 the terminator. For 3000 characters the first call reports 6000 bytes and yields 2047
// characters; the second reports the remaining 1906 bytes and yields 953.
QString Statement::Text(int column) {
  QString text;
  char16_t buffer[2048];
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column + 1),
                                    SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) break;
    Check(rc, "SQLGetData");
    // SQL NULL gives a null QString, which isEmpty() does not tell apart from empty text.
    if (indicator == SQL_NULL_DATA) return {};
    const SQLLEN room = static_cast<SQLLEN>(sizeof buffer - sizeof(char16_t));
    const SQLLEN bytes = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
    text.append(QString::fromUtf16(buffer, bytes / 2));
    // SQL_SUCCESS marks the last chunk; a truncated one comes with SQL_SUCCESS_WITH_INFO and needs
    // another call.
    if (rc == SQL_SUCCESS) break;
  }
  return text;
}

// Hands the value to `sink` in chunks of at most 65536 bytes: 150000 bytes arrive as 65536, 65536
// and 18928. Binary data has no terminator, so the full buffer counts. The sink must use or copy
// the data before returning, as the next chunk overwrites it. False means NULL or nothing left to
// read.
bool Statement::ReadBinary(int column, const std::function<void(const char* data, std::size_t size)>& sink) {
  std::vector<char> buffer(64 * 1024);
  bool any = false;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column + 1), SQL_C_BINARY,
                   buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
    if (rc == SQL_NO_DATA) break;
    Check(rc, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return false;
    any = true;
    const auto room = static_cast<SQLLEN>(buffer.size());
    const SQLLEN bytes = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
    sink(buffer.data(), static_cast<std::size_t>(bytes));
    if (rc == SQL_SUCCESS) break;
  }
  return any;
}

void Statement::CloseCursor() noexcept {
  // SQLFreeStmt with SQL_CLOSE does nothing when no cursor is open, so Prepare can call this on a
  // fresh statement.
  if (stmt_) SQLFreeStmt(static_cast<SQLHSTMT>(stmt_), SQL_CLOSE);
}

}  // namespace sorvani::odbc
