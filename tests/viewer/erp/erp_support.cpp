/*
 * Stands in for the user and supplies throwaway databases to the ERP tests. The scripted desktop
 * records what the viewer shows and answers from queues the test fills. UsePrivateEnvironment has
 * to run first, because it points the ODBC driver manager and the settings at private files. A
 * TestDatabase then creates its database, and Configure writes the driver and user into those
 * settings and returns the location to connect to. Tests write patterned files and compare their
 * SHA-256 with that of the stored bytes, read back over the separate admin connection.
 */
#include "erp_support.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "settings.h"

namespace erptest {

using sorvani::Dialect;

// Every box is recorded before it is answered. Boxes with only an OK button use up no scripted
// answer, and when the script is empty the reply is No, whatever the default button is.
sorvani::MsgAnswer ScriptedDesktop::MessageBox(const QString& text, sorvani::MsgButtons buttons,
                                               sorvani::MsgIcon icon, const QString& title,
                                               sorvani::MsgAnswer defaultAnswer) {
  messages.push_back({text, buttons, icon, title, defaultAnswer});
  if (buttons == sorvani::MsgButtons::Ok) return sorvani::MsgAnswer::Ok;
  if (answers.empty()) return sorvani::MsgAnswer::No;
  const auto answer = answers.front();
  answers.pop_front();
  return answer;
}

// With nothing scripted the box returns a fixed password, so tests that do not care about it need
// no set-up. A scripted empty optional means cancelled. The value is copied before pop_front
// destroys the element.
std::optional<QString> ScriptedDesktop::PasswordBox(const QString&, const QString&) {
  ++passwordBoxes;
  if (passwords.empty()) return QStringLiteral("erp-test");
  const bool cancelled = !passwords.front().has_value();
  const QString value = cancelled ? QString() : *passwords.front();
  passwords.pop_front();
  if (cancelled) return std::nullopt;
  return value;
}

// Counts first, so the callback already sees the current call included.
void ScriptedDesktop::DoEvents() {
  ++doEvents;
  if (onDoEvents) onDoEvents();
}

bool ScriptedDesktop::OpenUrl(const QUrl&) {
  return false;
}

// Ends the process at once, without running exit handlers or static destructors.
void ScriptedDesktop::EndProcess(int code) {
  std::_Exit(code);
}

void UsePrivateEnvironment(const std::filesystem::path& dir) {
  // The driver manager reads its registrations once per process: one file for the whole process.
  static const TempDir drivers;
  // The initializer runs only on the first call. It needs the folder declared just above, so the
  // order of the two statics matters. The INI path set further down changes with every call.
  static const bool written = [] {
    const std::string lib = ERP_ODBC_DRIVER_DIR;
    std::ofstream ini(drivers.path() / "odbcinst.ini");
    ini << "[SQLite3]\nDriver=" << lib << "/libsqlite3odbc.so\n\n"
        << "[PostgreSQL Unicode]\nDriver=" << lib << "/psqlodbcw.so\nDebug=0\nCommLog=0\n\n"
        << "[SQL Server]\nDriver=" << lib << "/libtdsodbc.so\n";
    return static_cast<bool>(ini);
  }();
  (void)written;
  ::setenv("ODBCSYSINI", drivers.path().c_str(), 1);
  ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
  ::setenv("SORVANI_INI", (dir / "Sorvex.INI").c_str(), 1);
}

// Binary mode keeps line ends as they are. A file that cannot be opened gives empty text, not an
// error.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The generator's output is fixed by the C++ standard, so a seed gives the same bytes on every
// run. Data is written in blocks of 65536 words, or 262144 bytes, and the last one is cut to what
// remains. Size 0 leaves an empty file.
void WritePattern(const std::filesystem::path& file, int64_t size, uint32_t seed) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::mt19937 random(seed);
  std::vector<uint32_t> block(1 << 16);
  while (size > 0) {
    for (auto& word : block) word = random();
    const auto n = std::min<int64_t>(size, static_cast<int64_t>(block.size() * sizeof(uint32_t)));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    size -= n;
  }
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

namespace {

// Owns one digest context for a single hash. Hex finishes the digest, so it may be called only
// once and nothing can be added after it.
class Hasher {
 public:
  Hasher() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Hasher() { EVP_MD_CTX_free(ctx_); }
  void Add(const char* data, std::size_t size) { EVP_DigestUpdate(ctx_, data, size); }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    std::string hex;
    // Two hex digits and the terminating zero; a byte of 10 becomes "0a", keeping its leading
    // zero.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
      std::snprintf(two, sizeof two, "%02x", digest[i]);
      hex += two;
    }
    return hex;
  }

 private:
  EVP_MD_CTX* ctx_;
};

// SQLite needs only a file, so its string is put together here; PostgreSQL goes through the
// viewer's own builder.
QString Admin(Dialect dialect, const QString& server, const QString& database) {
  sorvani::ConnectionSettings s;
  if (dialect == Dialect::Sqlite) return QStringLiteral("driver={SQLite3};Database=") + database;
  s.driver = QStringLiteral("PostgreSQL Unicode");
  s.server = server;
  s.user = QStringLiteral("postgres");
  s.database = database;
  return sorvani::BuildConnectionString(s);
}

}  // namespace

// A statement ends only where a semicolon is the last character of a line; one in mid-line, or
// followed by a space, does not split. Comments are dropped only if they start in the first
// column, and text after the last terminator is discarded.
std::vector<std::string> Statements(const std::string& script) {
  std::vector<std::string> statements;
  std::string current;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("--", 0) == 0) continue;
    current += line + "\n";
    if (!line.empty() && line.back() == ';') {
      current.erase(current.find_last_of(';'));
      statements.push_back(current);
      current.clear();
    }
  }
  return statements;
}

std::string Sha256(const std::string& bytes) {
  Hasher h;
  h.Add(bytes.data(), bytes.size());
  return h.Hex();
}

std::string Sha256OfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  Hasher h;
  // The last read comes up short and ends the loop, but its bytes are still hashed, because gcount
  // is used before the stream is tested again. A file of 1.5 MiB gives 1048576 and then 524288
  // bytes.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    h.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return h.Hex();
}

// The state file tells whether the cluster is up. A missing file or one without a port line both
// mean no cluster, which tests treat as a reason to skip.
std::optional<Cluster> RunningCluster() {
  std::ifstream in(ERP_PG_STATE);
  if (!in) return std::nullopt;
  Cluster cluster{"127.0.0.1", 0};
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PORT=", 0) == 0) cluster.port = std::stoi(line.substr(5));
  }
  if (cluster.port == 0) return std::nullopt;
  return cluster;
}

// SQLite gets a new file filled from the schema script, while PostgreSQL copies a prepared
// template database. Afterwards admin_ is open on the new database in both cases.
TestDatabase::TestDatabase(Dialect dialect, const std::filesystem::path& dir) : dialect_(dialect) {
  if (dialect == Dialect::Sqlite) {
    database_ = QString::fromStdString((dir / "erp.db").string());
    admin_.Open(Admin(dialect, {}, database_), 30, 60, {});
    for (const auto& statement : Statements(ReadText(std::filesystem::path(ERP_SCHEMA_DIR) / "sqlite.sql"))) {
      admin_.Execute(QString::fromStdString(statement));
    }
    return;
  }
  const auto cluster = RunningCluster();
  if (!cluster) throw std::runtime_error("no PostgreSQL cluster");
  server_ = QStringLiteral("%1,%2").arg(QString::fromStdString(cluster->host)).arg(cluster->port);
  static std::atomic<int> counter{0};
  // Process id and counter separate parallel processes and repeated use within one; the random
  // part helps against names left by an earlier process with the same id. The name is all lower
  // case, so it survives unquoted in the SQL below.
  pgDatabase_ = "erp_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                std::to_string(std::random_device{}() % 100000);
  database_ = QString::fromStdString(pgDatabase_);
  {
    // Connected to the postgres database, since the new one does not exist yet.
    sorvani::odbc::Connection root;
    root.Open(Admin(dialect, server_, QStringLiteral("postgres")), 30, 60, {});
    // Copying the template fails while anybody else copies it at the same moment: retry.
    for (int attempt = 0;; ++attempt) {
      try {
        root.Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE erp_template").arg(database_));
        break;
      } catch (const sorvani::odbc::Error&) {
        // Gives up after 51 attempts with 50 pauses of 200 ms, about 10 seconds, and passes on the
        // last error. Any other ODBC error is retried in the same way.
        if (attempt == 50) throw;
        ::usleep(200000);
      }
    }
  }
  admin_.Open(Admin(dialect, server_, database_), 30, 60, {});
}

// The own connection closes first, and the drop runs from the postgres database because PostgreSQL
// cannot drop the one in use by the caller. FORCE ends sessions a test left open. ODBC errors are
// swallowed, as a destructor must not throw.
TestDatabase::~TestDatabase() {
  admin_.Close();
  if (dialect_ == Dialect::PostgreSql) {
    try {
      sorvani::odbc::Connection root;
      root.Open(Admin(dialect_, server_, QStringLiteral("postgres")), 30, 60, {});
      root.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database_));
    } catch (const sorvani::odbc::Error&) {
    }
  }
}

// The names must equal the section names written to odbcinst.ini.
QString TestDatabase::driver() const {
  return dialect_ == Dialect::Sqlite ? QStringLiteral("SQLite3") : QStringLiteral("PostgreSQL Unicode");
}

QString TestDatabase::user() const {
  return dialect_ == Dialect::Sqlite ? QString() : QStringLiteral("postgres");
}

std::vector<QStringList> TestDatabase::Rows(const QString& sql, const sorvani::odbc::Params& params) {
  return admin_.Query(sql, params);
}

// Keeps three outcomes apart: empty text when there is no such row, "NULL" when the column holds
// no value, and otherwise the hash. The content is hashed piece by piece, so large files are not
// held in memory here.
std::string TestDatabase::StoredSha256(int16_t company, int32_t entry, const QString& name) {
  sorvani::odbc::Statement s(admin_);
  s.Execute(QStringLiteral("SELECT Archivo FROM tblFiles WHERE IdEmpresa=? AND IdTableParent=1032 AND "
                           "IdItemParent=? AND NombreArchivo=?"),
            {int32_t{company}, entry, name});
  if (!s.Fetch()) return {};
  Hasher h;
  if (!s.ReadBinary(0, [&](const char* data, std::size_t size) { h.Add(data, size); })) return "NULL";
  return h.Hex();
}

// Returns -1 when there is no such row. A NULL column and an empty one both give 0.
int64_t TestDatabase::StoredLength(int16_t company, int32_t entry, const QString& name) {
  sorvani::odbc::Statement s(admin_);
  s.Execute(QStringLiteral("SELECT Archivo FROM tblFiles WHERE IdEmpresa=? AND IdTableParent=1032 AND "
                           "IdItemParent=? AND NombreArchivo=?"),
            {int32_t{company}, entry, name});
  if (!s.Fetch()) return -1;
  int64_t length = 0;
  s.ReadBinary(0, [&](const char*, std::size_t size) { length += static_cast<int64_t>(size); });
  return length;
}

// Writes to the INI currently selected by the environment, so UsePrivateEnvironment must have run
// before.
sorvani::ErpLocation TestDatabase::Configure() const {
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("DRIVER"), driver());
  sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("USER"), user());
  return {server_, database_};
}

}  // namespace erptest
