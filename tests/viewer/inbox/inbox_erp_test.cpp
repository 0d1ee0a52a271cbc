// The inbox's ERP half against real databases: matching and batch archiving on the demo ERP data
// (SQLite and PostgreSQL), and the verification journal, including a writer killed mid-batch.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "erp/database.h"
#include "erp_support.h"
#include "inbox/batch_archive.h"
#include "inbox/journal.h"
#include "inbox/matching.h"

namespace sorvani::inbox {
namespace {

namespace fs = std::filesystem;

// GoogleTest appends this to the test names. It must be unique for each parameter and hold only
// letters, digits and underscores.
std::string Name(const ::testing::TestParamInfo<Dialect>& info) {
  return info.param == Dialect::Sqlite ? "Sqlite" : "PostgreSql";
}

// A database of the given dialect with the demo ERP data; PostgreSQL only under ctest's cluster.
class InboxErp : public ::testing::TestWithParam<Dialect> {
 protected:
  // The skip comes before the database is created. GTEST_SKIP returns from SetUp and the test body
  // does not run, so db_ stays null and connection_ unopened in that case.
  void SetUp() override {
    erptest::UsePrivateEnvironment(dir_.path());
    if (GetParam() == Dialect::PostgreSql && !erptest::RunningCluster()) {
      GTEST_SKIP() << "no PostgreSQL cluster (run through ctest, which starts one)";
    }
    db_ = std::make_unique<erptest::TestDatabase>(GetParam(), dir_.path());
    const auto demo = erptest::ReadText(fs::path(ERP_SCHEMA_DIR) / "demo_data.sql");
    for (const auto& statement : erptest::Statements(demo))
      db_->admin().Execute(QString::fromStdString(statement));
    location_ = db_->Configure();
    // The callback returns an empty string without asking anyone, so the test cannot block waiting
    // for input.
    OpenConnection(connection_, location_, [](const QString&, const QString&, bool*) { return QString(); });
  }

  // The path points to no real file, which is enough for matching; tests that archive replace it.
  // The running number gives each item its own sha256, so items are not flagged as same bytes by
  // accident.
  InboxItem Valid(const char* taxId, const char* representative = "") {
    InboxItem item;
    item.record.verdict = Verdict::Valid;
    item.record.path = QStringLiteral("/nowhere/%1.f64").arg(++made_);
    item.sha256 = QString::number(made_);
    item.taxId = QString::fromUtf8(taxId);
    item.representativeTaxId = QString::fromUtf8(representative);
    return item;
  }

  // The condition is pasted into the SQL as it stands and is combined with company 1.
  int64_t Attachments(const QString& where) {
    return db_->Rows(QStringLiteral("SELECT COUNT(*) FROM tblFiles WHERE IdEmpresa = 1 AND ") + where)
        .at(0)
        .at(0)
        .toLongLong();
  }

  // Destruction runs in reverse order: connection_ goes before the database it is connected to,
  // and the folder goes last.
  erptest::TempDir dir_;
  std::unique_ptr<erptest::TestDatabase> db_;
  ErpLocation location_;
  odbc::Connection connection_;
  int made_ = 0;
};

TEST_P(InboxErp, ProposesEntriesBySignerThenRepresentativeAndFlagsSameInvoice) {
  // A second entry of the same supplier in the same series and year: two candidates.
  db_->admin().Execute(QStringLiteral(
      "INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, "
      "Cuenta, IdSerie, Libro) VALUES (1, 6, '2026/0006', 'Suministros Norte S.L.', 'B00000000', 'F-2002', "
      "'2026-05-05', 1234.5, 1, 1, 0)"));
  std::vector<InboxItem> items = {
      Valid("00000000T"),               // a person: one entry
      Valid("B00000000", "12345678Z"),  // an entity: two entries, the user picks
      Valid("A58818501", "00000000T"),  // an entity unknown to the ERP, found by its representative
      Valid("00000000t"),               // the first one's invoice again
      Valid("12345678Z"),               // nobody the ERP knows
      InboxItem{},                      // not valid: not searched
  };
  items[5].record.verdict = Verdict::NotValid;

  // Searches company 1, series 1 and year 2026. The result has one proposal per item at the same
  // index, and a single match is also written into the item itself.
  const auto proposals = MatchItems(connection_, db_->dialect(), {1, 1, QStringLiteral("2026")}, items);
  ASSERT_EQ(proposals.size(), items.size());
  const MatchState states[] = {MatchState::Proposed, MatchState::Several,   MatchState::Proposed,
                               MatchState::Proposed, MatchState::Unmatched, MatchState::NotSearched};
  // An item with several candidates keeps registerId 0 until one is picked. Item 2 reaches entry 3
  // through its representative, because its own tax id finds nothing, and item 3 reaches it in
  // spite of the lower-case letter.
  const int32_t entries[] = {3, 0, 3, 3, 0, 0};
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(proposals[i].state, states[i]) << proposals[i].error.toStdString();
    EXPECT_EQ(items[i].registerId, entries[i]);
  }
  EXPECT_EQ(items[0].invoiceNumber, QStringLiteral("FAC-0042"));
  EXPECT_EQ(items[0].invoiceTotal, QStringLiteral("242,00"));
  EXPECT_EQ(items[0].registerNif, QStringLiteral("00000000T"));
  EXPECT_EQ(CheckSupplier(items[0]), SupplierCheck::Match);
  EXPECT_TRUE(proposals[2].byRepresentative);
  // Found through the representative, the match gets its own result, so it can be told apart from
  // one on the signer's tax id.
  EXPECT_EQ(CheckSupplier(items[2]), SupplierCheck::MatchedByRepresentative);
  // Same signer and invoice number: the first and the fourth; the third has another signer.
  EXPECT_TRUE(items[0].sameInvoiceAsAnother);
  // "00000000t" and "00000000T" count as the same supplier here, so letter case does not hide a
  // repeated invoice.
  EXPECT_TRUE(items[3].sameInvoiceAsAnother);
  EXPECT_FALSE(items[2].sameInvoiceAsAnother);

  // The candidates as the grid shows them, in the register's order; the pick fills the row.
  const auto& candidates = proposals[1].candidates;
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(CandidateText(candidates[0]), QStringLiteral("F-1001 \u2014 15/01/2026 \u2014 1.210,00"));
  // Amounts take Spanish separators and two decimals, so the stored 1234.5 becomes 1.234,50.
  EXPECT_EQ(CandidateText(candidates[1]), QStringLiteral("F-2002 \u2014 05/05/2026 \u2014 1.234,50"));
  Choose(items, 1, &candidates[1]);
  EXPECT_EQ(items[1].registerId, 6);
  EXPECT_EQ(items[1].invoiceNumber, QStringLiteral("F-2002"));
  // The item also names a representative, but the entry carries the signer's own tax id, and that
  // gives a plain match.
  EXPECT_EQ(CheckSupplier(items[1]), SupplierCheck::Match);
  // Picking nobody clears the row and its duplicate flag.
  Choose(items, 3, nullptr);
  EXPECT_EQ(items[3].registerId, 0);
  // Item 0 was not touched, yet it loses its flag: with item 3 cleared nothing shares its invoice,
  // so Choose must bring the flags of the other rows up to date as well.
  EXPECT_FALSE(items[0].sameInvoiceAsAnother);
}

// Five confirmed rows, the third failing for a real reason: the other four are archived, the
// third is reported, and a second run archives only what is left once the cause is gone.
TEST_P(InboxErp, ArchivesEveryConfirmedRowPastAFailure) {
  // The two faults strike at different points: a missing file fails when it is read, a refusing
  // trigger when the row is inserted.
  enum class Fault { FileRemoved, DatabaseRefuses };
  for (const Fault fault : {Fault::FileRemoved, Fault::DatabaseRefuses}) {
    SCOPED_TRACE(fault == Fault::FileRemoved ? "file removed" : "database refuses");
    // Both passes share one database. Without this, the second pass would start with the five
    // attachments of the first and its counts would be off.
    db_->admin().Execute(QStringLiteral("DELETE FROM tblFiles"));
    std::vector<InboxItem> items;
    for (int32_t entry = 1; entry <= 5; ++entry) {
      const fs::path folder =
          dir_.path() / ("run" + std::to_string(static_cast<int>(fault))) / std::to_string(entry);
      fs::create_directories(folder);
      // The files share one name but belong to different entries, so they do not clash. Sizes run
      // from 20001 to 20005 with different seeds, so a file stored under the wrong entry shows up
      // in the digest check.
      erptest::WritePattern(folder / "factura.f64", 20000 + entry, static_cast<uint32_t>(entry));
      InboxItem item = Valid("00000000T");
      item.record.path = QString::fromStdString((folder / "factura.f64").string());
      // The match and the confirmation are set by hand, so this test does not depend on
      // MatchItems.
      item.registerId = entry;
      item.confirmed = true;
      items.push_back(item);
    }
    items.push_back(Valid("00000000T"));  // matched, not confirmed: left alone
    items.back().registerId = 1;

    // Path and bytes are kept before the file is removed, so that the same content can be put back
    // for the second run.
    const fs::path third = items[2].record.path.toStdString();
    const std::string thirdBytes = erptest::ReadText(third);
    if (fault == Fault::FileRemoved) {
      fs::remove(third);
    } else if (db_->dialect() == Dialect::Sqlite) {
      // ABORT undoes the failing statement but leaves an open transaction usable in SQLite.
      db_->admin().Execute(
          QStringLiteral("CREATE TRIGGER refuse_entry BEFORE INSERT ON tblFiles WHEN NEW.IdItemParent = 3 "
                         "BEGIN SELECT RAISE(ABORT, 'entrada rechazada'); END"));
    } else {
      // The function body is itself a quoted string, hence the doubled quotes. An exception in
      // PostgreSQL leaves an open transaction refusing further statements until it is rolled back,
      // so the rows after the third also show that the batch recovers from that.
      db_->admin().Execute(
          QStringLiteral("CREATE FUNCTION refuse_entry() RETURNS trigger LANGUAGE plpgsql AS "
                         "'BEGIN RAISE EXCEPTION ''entrada rechazada''; END'"));
      db_->admin().Execute(QStringLiteral(
          "CREATE TRIGGER refuse_entry BEFORE INSERT ON tblFiles FOR EACH ROW WHEN (NEW.IdItemParent = 3) "
          "EXECUTE FUNCTION refuse_entry()"));
    }

    std::vector<std::size_t> progressed;
    // The empty argument means no replace callback is given; none is needed, since no entry has an
    // attachment yet.
    const BatchCounts counts =
        ArchiveConfirmed(connection_, 1, items, {}, [&](std::size_t index, int done, int total) {
          // The index is recorded first, so done counts the current row: the first call has index
          // 0 and done 1. The total is 5, not 6, because the unconfirmed item is left out of it.
          progressed.push_back(index);
          EXPECT_EQ(total, 5);
          EXPECT_EQ(done, static_cast<int>(progressed.size()));
        });
    EXPECT_EQ(counts.archived, 4);
    EXPECT_EQ(counts.failed, 1);
    // The failing row reports progress too, and the rows are handled in list order.
    EXPECT_EQ(progressed, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // Exactly one of the two outcomes holds for a confirmed row: archived with an empty error,
      // or not archived with a reason.
      EXPECT_EQ(items[i].archived, i != 2);
      EXPECT_EQ(items[i].archiveError.isEmpty(), i != 2) << items[i].archiveError.toStdString();
    }
    if (fault == Fault::DatabaseRefuses) {
      // The database's own message has to reach the row, not just a general failure text.
      EXPECT_TRUE(items[2].archiveError.contains(QStringLiteral("entrada rechazada")))
          << items[2].archiveError.toStdString();
    }
    EXPECT_FALSE(items[5].archived);
    EXPECT_TRUE(items[5].archiveError.isEmpty());
    EXPECT_EQ(Attachments(QStringLiteral("IdTableParent = 1032")), 4);
    // The failed row leaves no partial record behind.
    EXPECT_EQ(Attachments(QStringLiteral("IdItemParent = 3")), 0);
    // Entry 4 comes right after the failure, so its digest shows that the failed row did not
    // disturb the next one's content.
    EXPECT_EQ(db_->StoredSha256(1, 4, QStringLiteral("factura.f64")),
              erptest::Sha256OfFile(items[3].record.path.toStdString()));

    // The cause removed, the next run stores the third only.
    if (fault == Fault::FileRemoved) {
      testing_support::WriteFile(third, thirdBytes);
    } else {
      // PostgreSQL needs the table name to drop a trigger, while SQLite takes the trigger name
      // alone.
      db_->admin().Execute(QStringLiteral("DROP TRIGGER refuse_entry") +
                           (db_->dialect() == Dialect::Sqlite ? QString() : QStringLiteral(" ON tblFiles")));
    }
    // The other four rows are still confirmed, but already archived, and so they are passed over:
    // one row is stored, not five.
    const BatchCounts again = ArchiveConfirmed(connection_, 1, items, {});
    EXPECT_EQ(again.archived, 1);
    EXPECT_EQ(again.failed, 0);
    EXPECT_TRUE(items[2].archived);
    EXPECT_EQ(Attachments(QStringLiteral("IdTableParent = 1032")), 5);
    // Compared with the bytes saved before the fault, not with the file as it is now.
    EXPECT_EQ(db_->StoredSha256(1, 3, QStringLiteral("factura.f64")), erptest::Sha256(thirdBytes));
  }
}

TEST_P(InboxErp, ReplacesASameNamedAttachmentOnlyWhenAllowed) {
  const fs::path file = dir_.path() / "Factura.F64";
  erptest::WritePattern(file, 5000, 7);
  std::vector<InboxItem> items = {Valid("00000000T")};
  items[0].record.path = QString::fromStdString(file.string());
  items[0].registerId = 3;
  items[0].confirmed = true;
  // The existing attachment differs from the new file's name only in letter case and has no
  // content, so its digest reads as "NULL".
  db_->admin().Execute(
      QStringLiteral("INSERT INTO tblFiles (IdEmpresa, IdNumero, IdTableParent, IdItemParent, "
                     "NombreArchivo) VALUES (1, 1, 1032, 3, 'factura.f64')"));
  int asked = 0;
  // The comma expression counts the question and then answers no. A refusal is counted as a
  // failure and leaves the row unarchived.
  EXPECT_EQ(ArchiveConfirmed(connection_, 1, items, [&](const InboxItem&) { return ++asked, false; }).failed,
            1);
  EXPECT_FALSE(items[0].archived);
  // The old attachment is still there, untouched by the refused run.
  EXPECT_EQ(db_->StoredSha256(1, 3, QStringLiteral("factura.f64")), "NULL");
  EXPECT_EQ(ArchiveConfirmed(connection_, 1, items, [&](const InboxItem&) { return ++asked, true; }).archived,
            1);
  // One question per run: the refusal is not remembered, so the row is offered again.
  EXPECT_EQ(asked, 2);
  // The old record is replaced, not joined by a second one, and the next line finds it under the
  // new file's spelling.
  EXPECT_EQ(Attachments(QStringLiteral("IdItemParent = 3")), 1);
  EXPECT_EQ(db_->StoredSha256(1, 3, QStringLiteral("Factura.F64")), erptest::Sha256OfFile(file));
}

// The journal on the default SQLite file or in its own table of a PostgreSQL database.
TEST_P(InboxErp, JournalKeepsEveryVerificationNewestFirst) {
  Journal journal;
  if (GetParam() == Dialect::Sqlite) {
    const fs::path data = dir_.path() / "data";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Empty settings select the default SQLite file, whose place follows XDG_DATA_HOME; the
    // variable must therefore be set before this call.
    journal.Open({});
    ASSERT_TRUE(fs::exists(data / "sorvani" / "journal.sqlite"));
    // The folder is for its owner alone (0700). The mask drops the set-id and sticky bits, which
    // are not part of the check.
    EXPECT_EQ(fs::status(data / "sorvani").permissions() & fs::perms::all, fs::perms::owner_all);
    // Each commit is durable: write-ahead log, synced in full.
    EXPECT_EQ(journal.connection().Query(QStringLiteral("PRAGMA journal_mode")).at(0).value(0),
              QStringLiteral("wal"));
    EXPECT_EQ(journal.connection().Query(QStringLiteral("PRAGMA synchronous")).at(0).value(0),
              QStringLiteral("2"));
  } else {
    journal.Open(
        {QStringLiteral("PostgreSQL Unicode"), db_->server(), db_->database(), QStringLiteral("postgres")},
        [](const QString&, const QString&, bool*) { return QString(); });
  }
  const QString a(64, QLatin1Char('a'));
  const QDateTime base(QDate(2026, 3, 10), QTime(9, 15, 0), Qt::UTC);
  // Builds an entry whose time is the given number of minutes after 09:15 UTC, so the tests can
  // record entries out of time order.
  auto entry = [&](const QString& sha, int minutes, const char* code, const char* cert) {
    JournalEntry e;
    e.containerSha256 = sha;
    e.containerPath = QStringLiteral("/facturas/año 2026/fac-0042.f64");
    e.resultLine = QString::fromUtf8(code) + QStringLiteral(" NOMBRE ROJO MARÍA - NIF 00000000T");
    e.code = QString::fromUtf8(code);
    e.verdict = QStringLiteral("Válido");
    e.verifiedAt = base.addSecs(minutes * 60);
    e.certificateSha256 = QString::fromUtf8(cert);
    return e;
  };
  // Recorded at minutes 0, 20 and 10, so the order of ids differs from the order of times. A
  // history sorted by id would put the 10-minute entry first; sorted by time it comes second.
  const int64_t first = journal.Record(entry(a, 0, "00", "CERT1"));
  const int64_t third = journal.Record(entry(a.toUpper(), 20, "12", ""));
  const int64_t second = journal.Record(entry(a, 10, "00", "cert1"));
  journal.Record(entry(QString(64, QLatin1Char('b')), 30, "00", ""));
  EXPECT_GT(third, first);

  // Asked in upper case, with entries recorded in both cases: the three belong to one container.
  // The entry for the "b" digest must stay out.
  const auto history = journal.History(a.toUpper());
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].id, third);
  EXPECT_EQ(history[1].id, second);
  EXPECT_EQ(history[2].id, first);
  EXPECT_EQ(history[0].verifiedAt, base.addSecs(1200));
  EXPECT_EQ(history[0].code, QStringLiteral("12"));
  EXPECT_TRUE(history[0].certificateSha256.isEmpty());
  EXPECT_EQ(history[2].resultLine, QStringLiteral("00 NOMBRE ROJO MARÍA - NIF 00000000T"));
  EXPECT_EQ(history[2].containerPath, QStringLiteral("/facturas/año 2026/fac-0042.f64"));
  // Recorded as "CERT1" and read back in lower case, so certificate digests are normalised like
  // the container's.
  EXPECT_EQ(history[2].certificateSha256, QStringLiteral("cert1"));
  EXPECT_EQ(history[2].verdict, QStringLiteral("Válido"));

  // Reopened, the journal is there as it was.
  journal.Close();
  // Empty settings lead back to the default SQLite file, so this step applies to that dialect
  // alone.
  if (GetParam() == Dialect::Sqlite) {
    journal.Open({});
    EXPECT_EQ(journal.History(a).size(), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, InboxErp, ::testing::Values(Dialect::Sqlite, Dialect::PostgreSql), Name);

// A writer killed in the middle of a batch: every entry it reported as committed is there, and
// the file is whole.
TEST(JournalCrash, EveryReportedEntrySurvivesKill9) {
  erptest::TempDir dir;
  erptest::UsePrivateEnvironment(dir.path());
  const fs::path file = dir.path() / "journal.sqlite";
  std::set<int64_t> reported;
  {
    // The writer prints one id per line for the entries it commits. The inner block ends the
    // child's lifetime before the journal is opened for checking.
    testing_support::Child writer({JOURNAL_WRITER, file.string(), dir.path().string(), "1000000"},
                                  dir.path() / "writer.log");
    for (int i = 0; i < 200; ++i) {
      const std::string line = writer.ReadLine(60);
      // An empty line means that no id arrived; the writer's log is then shown as the reason.
      ASSERT_FALSE(line.empty()) << erptest::ReadText(dir.path() / "writer.log");
      reported.insert(std::stoll(line));
    }
    // SIGKILL cannot be caught, so the writer gets no chance to flush or close anything.
    ASSERT_EQ(::kill(writer.pid(), SIGKILL), 0);
    // What it printed before dying was committed too.
    for (std::string line = writer.ReadLine(10); !line.empty(); line = writer.ReadLine(10)) {
      reported.insert(std::stoll(line));
    }
  }
  Journal journal;
  journal.Open({QStringLiteral("SQLite3"), {}, QString::fromStdString(file.string()), {}});
  EXPECT_EQ(journal.connection().Query(QStringLiteral("PRAGMA integrity_check")).at(0).value(0),
            QStringLiteral("ok"));
  std::set<int64_t> stored;
  for (const QStringList& row :
       journal.connection().Query(QStringLiteral("SELECT id FROM sorvani_journal"))) {
    stored.insert(row.value(0).toLongLong());
  }
  for (const int64_t id : reported) EXPECT_TRUE(stored.count(id)) << id;
  // More may be stored than reported: the kill can land after a commit but before its id is
  // printed. The reverse would be a lost entry.
  EXPECT_GE(stored.size(), reported.size());
  // The journal goes on after the crash.
  EXPECT_GT(journal.Record({}), *reported.rbegin());
}

}  // namespace
}  // namespace sorvani::inbox
