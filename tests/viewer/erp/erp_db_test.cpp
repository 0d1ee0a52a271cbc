// The ERP database routines against real databases: the embedded SQLite and a throwaway
// PostgreSQL cluster started by the ctest fixture, through the same ODBC code.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "erp/archive_steps.h"
#include "erp/database.h"
#include "erp/password.h"
#include "erp_support.h"
#include "settings.h"

namespace {

using sorvani::Dialect;
using sorvani::MsgAnswer;
using sorvani::MsgButtons;
using sorvani::MsgIcon;
namespace fs = std::filesystem;

// The fixture's own company; rows inserted for any other number must not influence its numbering.
constexpr int16_t kCompany = 7;

// Compared as a whole with the message shown, so wording and punctuation must stay identical to
// the routine's.
const QString kOverwrite = QStringLiteral(
    "Este documento ya contiene un archivo adjunto con el mismo nombre. Si continua se sobreescribirá ¿Está "
    "seguro?");

// Every test runs once per dialect. The routines under test work on session_, while db_ inspects
// the result through a connection of its own, so in PostgreSQL the checks see only what was
// committed.
class ErpDatabase : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    erptest::UsePrivateEnvironment(dir_.path());
    if (GetParam() == Dialect::PostgreSql && !erptest::RunningCluster()) {
      // Skipping here leaves SetUp before db_ exists. The test body does not run but TearDown
      // still does, so it must cope with a null db_ and a closed session.
      GTEST_SKIP() << "no PostgreSQL cluster (run through ctest, which starts one)";
    }
    db_ = std::make_unique<erptest::TestDatabase>(GetParam(), dir_.path());
    // Writes driver and user to the INI, which must happen before Connect.
    location_ = db_->Configure();
    session_.companyId = kCompany;
    ASSERT_TRUE(sorvani::Connect(session_, location_, desktop_)) << Messages();
    // Tests count messages and repaints exactly, so whatever connecting produced is discarded.
    desktop_.messages.clear();
    desktop_.doEvents = 0;
  }
  // The session closes before db_ is reset, because that destructor drops the PostgreSQL database.
  void TearDown() override {
    session_.connection.Close();
    db_.reset();
  }

  // A container file named name with size bytes; becomes the one archived.
  fs::path Container(const std::string& name, int64_t size, uint32_t seed = 1) {
    // A new folder for each container, c1, c2 and so on, lets one test keep several files with the
    // same name, as the replacement tests need.
    const fs::path folder = dir_.path() / ("c" + std::to_string(++containers_));
    fs::create_directories(folder);
    const fs::path file = folder / name;
    erptest::WritePattern(file, size, seed);
    container_ = QString::fromStdString(file.string());
    return file;
  }

  bool Attach(int32_t entry) { return sorvani::dbRegFileAttach(session_, entry, container_, desktop_); }
  QStringList Names(int32_t entry) { return sorvani::DBRegWithAttach(session_, entry, desktop_); }

  std::string Messages() const {
    std::string all;
    for (const auto& m : desktop_.messages) all += m.text.toStdString() + "\n";
    return all;
  }

  int64_t Count(const QString& where = QStringLiteral("1=1")) {
    return db_->Rows(QStringLiteral("SELECT COUNT(*) FROM tblFiles WHERE ") + where).at(0).at(0).toLongLong();
  }

  // A row written behind the viewer's back, as another ERP user would.
  void Insert(int16_t company, int32_t number, int32_t parentKind, int32_t entry, const QString& name) {
    // The Archivo column is left out and so stays NULL. The number is the caller's choice and does
    // not go through the viewer's numbering.
    db_->admin().Execute(
        QStringLiteral("INSERT INTO tblFiles (IdEmpresa, IdNumero, IdTableParent, IdItemParent, "
                       "NombreArchivo) VALUES (?, ?, ?, ?, ?)"),
        {int32_t{company}, number, parentKind, entry, name});
  }

  erptest::TempDir dir_;
  erptest::ScriptedDesktop desktop_;
  std::unique_ptr<erptest::TestDatabase> db_;
  sorvani::ErpLocation location_;
  sorvani::ErpSession session_;
  QString container_;
  int containers_ = 0;
};

// The sizes lie around the 16384-byte piece: one less, exactly one, one more, and a large
// multiple. An empty container is refused without any message.
TEST_P(ErpDatabase, StoresEverySizeByteForByte) {
  const struct {
    int64_t size;
    bool stored;
  } cases[] = {{0, false}, {1, true}, {16383, true}, {16384, true}, {16385, true}, {1 << 20, true}};
  // Each case attaches to a new entry, 101, 102 and so on, so the repeated file name never raises
  // the question about replacing.
  int32_t entry = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const fs::path file = Container("factura.f64", c.size, static_cast<uint32_t>(c.size));
    desktop_.doEvents = 0;
    EXPECT_EQ(Attach(++entry), c.stored) << Messages();
    EXPECT_TRUE(desktop_.messages.empty()) << Messages();
    if (!c.stored) {
      // Counts the whole table, so the empty case has to stay first, before anything has been
      // stored.
      EXPECT_EQ(Count(), 0);
      continue;
    }
    EXPECT_EQ(db_->StoredSha256(kCompany, entry, QStringLiteral("factura.f64")), erptest::Sha256OfFile(file));
    EXPECT_EQ(db_->StoredLength(kCompany, entry, QStringLiteral("factura.f64")), c.size);
    // The windows repaint after every whole piece.
    EXPECT_EQ(desktop_.doEvents, c.size / 16384);
  }
}

TEST_P(ErpDatabase, Stores50MiB) {
#if defined(__SANITIZE_ADDRESS__)
  // The PostgreSQL driver gathers the pieces with realloc, which the sanitizer turns into a copy
  // each time: quadratic, far beyond any time-out. The smaller sizes still run.
  if (GetParam() == Dialect::PostgreSql) GTEST_SKIP() << "too slow under AddressSanitizer";
#endif
  // 50 MiB is 52428800 bytes, or 3200 whole pieces.
  const fs::path file = Container("grande.f64", 50 << 20, 50);
  EXPECT_TRUE(Attach(1)) << Messages();
  EXPECT_EQ(db_->StoredSha256(kCompany, 1, QStringLiteral("grande.f64")), erptest::Sha256OfFile(file));
}

TEST_P(ErpDatabase, MissingContainerIsReported) {
  // A path that was never created, set directly because Container would write the file.
  container_ = QString::fromStdString((dir_.path() / "no-such.f64").string());
  EXPECT_FALSE(Attach(1));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_TRUE(desktop_.messages[0].text.startsWith(QStringLiteral("dbRegFileAttach\r\n\r\n")));
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(Count(), 0);
}

// The count of whole pieces is a 16-bit number: 512 MiB cannot be stored (a sparse file).
TEST_P(ErpDatabase, FiveHundredTwelveMiBIsRefusedBeforeWriting) {
  const fs::path file = Container("enorme.f64", 1);
  // 512 MiB divided by 16384 is 32768 pieces, one more than the 32767 a signed 16-bit number can
  // hold. Growing the file by resizing avoids writing all that data.
  fs::resize_file(file, int64_t{512} << 20);
  EXPECT_FALSE(Attach(1));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, QStringLiteral("dbRegFileAttach\r\n\r\nDesbordamiento"));
  // No repaint means that no piece was sent: the overflow is found before the transfer begins.
  EXPECT_EQ(desktop_.doEvents, 0);
  EXPECT_EQ(Count(), 0);
}

TEST_P(ErpDatabase, SameNameInOtherCaseAsksBeforeReplacing) {
  // The two names differ only in case, yet count as the same attachment.
  Container("FACTURA.F64", 100, 1);
  ASSERT_TRUE(Attach(5));
  const fs::path second = Container("factura.f64", 200, 2);

  // Declined: nothing changes.
  desktop_.answers = {MsgAnswer::No};
  EXPECT_FALSE(Attach(5));
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, kOverwrite);
  EXPECT_EQ(desktop_.messages[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Question);
  // Yes is the preselected button, although it is the answer that replaces the stored file.
  EXPECT_EQ(desktop_.messages[0].defaultAnswer, MsgAnswer::Yes);
  EXPECT_EQ(db_->Rows(QStringLiteral("SELECT NombreArchivo, IdNumero FROM tblFiles")),
            (std::vector<QStringList>{{QStringLiteral("FACTURA.F64"), QStringLiteral("1")}}));
  // The old content is still 100 bytes long, not the 200 of the declined file.
  EXPECT_EQ(db_->StoredLength(kCompany, 5, QStringLiteral("FACTURA.F64")), 100);

  // Accepted: the old one goes first, so the new one takes its number again.
  desktop_.messages.clear();
  desktop_.answers = {MsgAnswer::Yes};
  EXPECT_TRUE(Attach(5)) << Messages();
  // Only the question appears; a successful replacement is not announced.
  EXPECT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(db_->Rows(QStringLiteral("SELECT NombreArchivo, IdNumero FROM tblFiles")),
            (std::vector<QStringList>{{QStringLiteral("factura.f64"), QStringLiteral("1")}}));
  EXPECT_EQ(db_->StoredSha256(kCompany, 5, QStringLiteral("factura.f64")), erptest::Sha256OfFile(second));
}

TEST_P(ErpDatabase, PartOfAnotherNameIsNoConflict) {
  // The value 1032 is the IdTableParent under which the attachments are stored and looked up. This
  // name ends in the new one, so a search for part of a name would wrongly find a conflict.
  Insert(kCompany, 1, 1032, 5, QStringLiteral("mifactura.f64"));
  Insert(kCompany, 2, 1032, 6, QStringLiteral("factura.f64"));  // same name, other entry
  Container("factura.f64", 10);
  EXPECT_TRUE(Attach(5)) << Messages();
  EXPECT_TRUE(desktop_.messages.empty()) << Messages();
  // The listing comes back in name order.
  EXPECT_EQ(Names(5), (QStringList{QStringLiteral("factura.f64"), QStringLiteral("mifactura.f64")}));
  EXPECT_EQ(Count(), 3);
}

// Numbers are unique per company, not per entry or kind. The first file gets 1; the foreign kind's
// 40 pushes the next to 41, and the last gets 42. The other company's 900 is ignored.
TEST_P(ErpDatabase, NumbersFollowTheCompanysHighestOfAnyKind) {
  Container("a.f64", 10);
  ASSERT_TRUE(Attach(1));                                   // first of the company
  Insert(kCompany, 40, 77, 3, QStringLiteral("otro.pdf"));  // another parent kind
  Insert(kCompany + 1, 900, 1032, 1, QStringLiteral("x"));  // another company
  Container("b.f64", 10);
  ASSERT_TRUE(Attach(2));
  Container("c.f64", 10);
  ASSERT_TRUE(Attach(1));
  EXPECT_EQ(db_->Rows(QStringLiteral("SELECT NombreArchivo, IdNumero, IdItemParent FROM tblFiles WHERE "
                                     "IdEmpresa=? AND IdTableParent=1032 ORDER BY IdNumero"),
                      {int32_t{kCompany}}),
            (std::vector<QStringList>{{"a.f64", "1", "1"}, {"b.f64", "41", "2"}, {"c.f64", "42", "1"}}));
}

TEST_P(ErpDatabase, NamesAreStoredAsGiven) {
  // The apostrophes would break SQL built by pasting text, and the others test braces, semicolons
  // and accents. The last name has 251 + 4 = 255 characters, the longest file name common Linux
  // file systems accept.
  const std::string names[] = {"O'Brien d'Ávila.f64", "ñandú; {x}.f64", std::string(251, 'n') + ".f64"};
  int32_t entry = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    Container(name, 3);
    ASSERT_TRUE(Attach(++entry)) << Messages();
    EXPECT_EQ(Names(entry), QStringList{QString::fromStdString(name)});
  }
  EXPECT_TRUE(desktop_.messages.empty()) << Messages();
}

// Deleting the old row and storing the new one must succeed or fail together. The question comes
// first and the error second, and afterwards the old row is back with its number and its bytes.
TEST_P(ErpDatabase, FailureAfterTheDeleteKeepsTheOldAttachment) {
  const fs::path old = Container("factura.f64", 5000, 1);
  ASSERT_TRUE(Attach(9));
  // The new container shrinks while it is being stored (after its first whole piece).
  const fs::path replacement = Container("Factura.f64", 3 * 16384, 2);
  // The file starts with 49152 bytes. After the first piece it is cut to 20000, so only 3616 bytes
  // remain where a full second piece was expected.
  desktop_.onDoEvents = [&] { fs::resize_file(replacement, 20000); };
  desktop_.answers = {MsgAnswer::Yes};
  EXPECT_FALSE(Attach(9));
  ASSERT_EQ(desktop_.messages.size(), 2u) << Messages();
  EXPECT_TRUE(desktop_.messages[1].text.startsWith(QStringLiteral("dbRegFileAttach\r\n\r\n")));
  EXPECT_EQ(desktop_.messages[1].icon, MsgIcon::Exclamation);
  EXPECT_EQ(db_->Rows(QStringLiteral("SELECT NombreArchivo, IdNumero FROM tblFiles")),
            (std::vector<QStringList>{{QStringLiteral("factura.f64"), QStringLiteral("1")}}));
  EXPECT_EQ(db_->StoredSha256(kCompany, 9, QStringLiteral("factura.f64")), erptest::Sha256OfFile(old));

  // The connection is fit for the next store.
  desktop_.onDoEvents = nullptr;
  desktop_.messages.clear();
  Container("otra.f64", 10);
  EXPECT_TRUE(Attach(9)) << Messages();
}

// Four processes store 50 files each for the same company at the same time. Two that read the same
// highest number would collide, so the test demands 200 rows and 200 distinct numbers.
TEST_P(ErpDatabase, ConcurrentViewersNeverShareANumber) {
  const fs::path tool = ERP_TOOL;
  std::vector<pid_t> children;
  for (int worker = 0; worker < 4; ++worker) {
    // Folder, INI and prefix are separate for each worker, so the database is the only thing they
    // compete for.
    const fs::path folder = dir_.path() / ("w" + std::to_string(worker));
    fs::create_directories(folder);
    const std::string prefix = "w" + std::to_string(worker);
    const std::string company = std::to_string(kCompany);
    const std::string driver = db_->driver().toStdString();
    const std::string server = db_->server().toStdString();
    const std::string database = db_->database().toStdString();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must never return into the test, or it would run the parent's checks and
    // destructors a second time. If the tool cannot be started it leaves with 127, which the
    // parent sees as a failed worker.
    if (pid == 0) {
      ::setenv("SORVANI_INI", (folder / "Sorvex.INI").c_str(), 1);
      ::execl(tool.c_str(), tool.c_str(), "archive", driver.c_str(), server.c_str(), database.c_str(),
              company.c_str(), "50", prefix.c_str(), folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    // Every child is waited for before the rows are counted.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
  }
  EXPECT_EQ(Count(), 200);
  const auto numbers = db_->Rows(QStringLiteral("SELECT IdNumero FROM tblFiles"));
  std::set<QString> distinct;
  for (const auto& row : numbers) distinct.insert(row.at(0));
  EXPECT_EQ(distinct.size(), 200u);
}

// The archive dialog's search reads through a keyset cursor on the same connection; NULL reads as
// empty text.
TEST_P(ErpDatabase, KeysetCursorReadsRowsAndNulls) {
  // Inserted in reverse name order, so the sorted result cannot come from insertion order.
  Insert(kCompany, 1, 1032, 2, QStringLiteral("b.f64"));
  Insert(kCompany, 2, 1032, 2, QStringLiteral("a.f64"));
  sorvani::odbc::Statement s(session_.connection, sorvani::odbc::Cursor::KeysetReadOnly);
  s.Execute(
      QStringLiteral("SELECT NombreArchivo, Archivo FROM tblFiles WHERE IdEmpresa=? ORDER BY NombreArchivo"),
      {int32_t{kCompany}});
  ASSERT_EQ(s.ColumnCount(), 2);
  // PostgreSQL folds unquoted names to lower case while SQLite keeps the spelling of the query, so
  // the comparison ignores case.
  EXPECT_EQ(s.ColumnName(0).toLower(), QStringLiteral("nombrearchivo"));
  QStringList names;
  while (s.Fetch()) {
    names << s.Text(0);
    // Insert left this column NULL; a null QString and an empty one compare equal.
    EXPECT_EQ(s.Text(1), QString());
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("a.f64"), QStringLiteral("b.f64")}));
}

// The demo's sample data fits the schema of both databases.
TEST_P(ErpDatabase, DemoDataLoads) {
  // The script is split and executed one statement at a time, and an error from any of them fails
  // the test.
  for (const auto& statement :
       erptest::Statements(erptest::ReadText(fs::path(ERP_SCHEMA_DIR) / "demo_data.sql"))) {
    db_->admin().Execute(QString::fromStdString(statement));
  }
  // The join returns its row only if the data of both tables has loaded and their company numbers
  // agree.
  EXPECT_EQ(
      db_->Rows(QStringLiteral("SELECT e.NombreCial, r.Documento FROM tbcRegistrosIVA r JOIN tblEmpresas e "
                               "ON e.IdNumero = r.IdEmpresa WHERE r.NIF = ? AND r.Libro = 0 ORDER BY 1"),
                {QStringLiteral("00000000t")})
          .size(),
      1u);
}

INSTANTIATE_TEST_SUITE_P(Databases, ErpDatabase, ::testing::Values(Dialect::Sqlite, Dialect::PostgreSql),
                         [](const auto& info) {
                           // Readable suffixes instead of 0 and 1 in the test names. GoogleTest
                           // accepts only letters, digits and underscores here.
                           return info.param == Dialect::Sqlite ? std::string("SQLite")
                                                                : std::string("PostgreSQL");
                         });

}  // namespace
