// The matching table and the history view on screen (offscreen), against the demo ERP on SQLite.
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <memory>

#include "erp/database.h"
#include "erp_support.h"
#include "gui_test_main.h"
#include "inbox/history_dialog.h"
#include "inbox/matching_dialog.h"
#include "settings.h"

namespace sorvani::inbox {
namespace {

namespace fs = std::filesystem;

class InboxDialogs : public ::testing::Test {
 protected:
  // The private environment comes first, because Configure and WriteIniValue store settings.
  // Company, year and series are not arguments of the dialog's constructor, so they are set here,
  // before a test builds one.
  void SetUp() override {
    erptest::UsePrivateEnvironment(dir_.path());
    db_ = std::make_unique<erptest::TestDatabase>(Dialect::Sqlite, dir_.path());
    const auto demo = erptest::ReadText(fs::path(ERP_SCHEMA_DIR) / "demo_data.sql");
    for (const auto& statement : erptest::Statements(demo))
      db_->admin().Execute(QString::fromStdString(statement));
    location_ = db_->Configure();
    WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("COMPANY"), QStringLiteral("1"));
    WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("EJERCICIO"), QStringLiteral("2026"));
    WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("SERIE"), QStringLiteral("A"));
  }

  // The pattern seed is the current size of items_ plus one, so contents differ as long as one
  // result is pushed before the next call: three pushes give seeds 1, 2 and 3. The sha256 is just
  // the name, not a digest of the file, so distinct names keep the rows from counting as same
  // bytes.
  InboxItem Valid(const char* name, const char* taxId, const char* representative = "") {
    const fs::path file = dir_.path() / name;
    erptest::WritePattern(file, 3000, static_cast<uint32_t>(items_.size() + 1));
    InboxItem item;
    item.record.verdict = Verdict::Valid;
    item.record.path = QString::fromStdString(file.string());
    item.record.signerName = QString::fromUtf8(name);
    item.sha256 = QString::fromUtf8(name);
    item.taxId = QString::fromUtf8(taxId);
    item.representativeTaxId = QString::fromUtf8(representative);
    return item;
  }

  std::string Messages() const {
    std::string all;
    for (const auto& m : desktop_.messages) all += m.text.toStdString() + "\n";
    return all;
  }

  // Members are destroyed in reverse order, so the folder outlives the database kept in it.
  erptest::TempDir dir_;
  std::unique_ptr<erptest::TestDatabase> db_;
  ErpLocation location_;
  erptest::ScriptedDesktop desktop_;
  // Filled before the dialog is built. The dialog writes matches, ticks and archive results back
  // into these items, which is where the tests read them.
  std::vector<InboxItem> items_;
};

TEST_F(InboxDialogs, MatchesConfirmsAsksOnMismatchAndArchives) {
  items_.push_back(Valid("persona.f64", "00000000T"));
  items_.push_back(Valid("entidad.f64", "B00000000", "12345678Z"));
  items_.push_back(Valid("errata.f64", "12345678A"));
  items_.push_back(InboxItem{});  // not valid: no row
  items_.back().record.verdict = Verdict::NotValid;

  MatchingDialog dialog(desktop_, location_, items_, nullptr);
  ASSERT_TRUE(desktop_.messages.empty()) << Messages();
  QTableWidget* table = dialog.table;
  ASSERT_EQ(table->rowCount(), 3);
  // The item that is not valid comes last, so for the other three the table row and the item index
  // are the same number.
  EXPECT_EQ(dialog.RowOf(3), -1);
  EXPECT_EQ(table->item(0, MatchingDialog::kEntry)->text(),
            QStringLiteral("FAC-0042 \u2014 10/03/2026 \u2014 242,00"));
  EXPECT_EQ(table->item(2, MatchingDialog::kEntry)->text(), QStringLiteral("Sin registro"));
  // The wrong check letter is marked and explained.
  EXPECT_TRUE(table->item(2, MatchingDialog::kTaxId)->text().startsWith(QStringLiteral("\u26a0")));
  // The control letter of a Spanish NIF is the number modulo 23, looked up in a fixed table:
  // 12345678 leaves 14, which gives Z, so the A entered here is wrong.
  EXPECT_TRUE(table->item(2, MatchingDialog::kTaxId)
                  ->toolTip()
                  .contains(QStringLiteral("letra de control incorrecta: debería ser Z")));
  EXPECT_FALSE(table->item(0, MatchingDialog::kTaxId)->text().startsWith(QStringLiteral("\u26a0")));
  // Unmatched rows cannot be confirmed.
  EXPECT_FALSE(table->item(2, MatchingDialog::kConfirm)->flags() & Qt::ItemIsEnabled);

  // Setting the check state from code must reach items_ just as a click would; the next two lines
  // read it there.
  for (int row : {0, 1}) table->item(row, MatchingDialog::kConfirm)->setCheckState(Qt::Checked);
  EXPECT_TRUE(items_[0].confirmed);
  EXPECT_TRUE(items_[1].confirmed);
  // Since the search, the entity's entry was given to another supplier: the archive asks first,
  // with No as the default, and No leaves that row out.
  db_->admin().Execute(
      QStringLiteral("UPDATE tbcRegistrosIVA SET NIF = 'A00000000' WHERE IdEmpresa = 1 AND "
                     "IdNumero = 1"));
  // One answer for the one question expected: row 0 still agrees with its entry and raises none.
  desktop_.answers = {MsgAnswer::No};
  dialog.cmdArchivar->click();
  // A fatal check, since the lines below index into messages. The question comes first and at
  // least one more message follows it.
  ASSERT_GE(desktop_.messages.size(), 2u) << Messages();
  EXPECT_TRUE(desktop_.messages[0].text.contains(QStringLiteral("no coincide"))) << Messages();
  EXPECT_EQ(desktop_.messages[0].buttons, MsgButtons::YesNo);
  EXPECT_EQ(desktop_.messages[0].defaultAnswer, MsgAnswer::No);
  EXPECT_TRUE(items_[0].archived);
  EXPECT_FALSE(items_[1].archived);
  EXPECT_EQ(table->item(0, MatchingDialog::kResult)->text(), QStringLiteral("Archivado"));
  EXPECT_TRUE(table->item(1, MatchingDialog::kResult)->text().startsWith(QStringLiteral("No archivado")));
  // The stored digest is compared with one computed from the file, so the item's made-up sha256
  // cannot satisfy it. Entry 3 is the one matched to 00000000T.
  EXPECT_EQ(db_->StoredSha256(1, 3, QStringLiteral("persona.f64")),
            erptest::Sha256OfFile(items_[0].record.path.toStdString()));
  // Counts the whole table: the refused row left nothing behind.
  EXPECT_EQ(db_->Rows(QStringLiteral("SELECT COUNT(*) FROM tblFiles")).at(0).at(0), QStringLiteral("1"));
}

TEST_F(InboxDialogs, PicksAmongSeveralEntries) {
  // Gives B00000000 a second entry, so the search can no longer settle on one by itself.
  db_->admin().Execute(QStringLiteral(
      "INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, "
      "Cuenta, IdSerie, Libro) VALUES (1, 6, '2026/0006', 'Suministros Norte S.L.', 'B00000000', 'F-2002', "
      "'2026-05-05', 50, 1, 1, 0)"));
  items_.push_back(Valid("entidad.f64", "B00000000"));
  MatchingDialog dialog(desktop_, location_, items_, nullptr);
  auto* pick = qobject_cast<QComboBox*>(dialog.table->cellWidget(0, MatchingDialog::kEntry));
  ASSERT_NE(pick, nullptr);
  // Two candidates plus a first item that is neither of them, which is why index 2 below is the
  // second candidate, entry 6.
  ASSERT_EQ(pick->count(), 3);
  EXPECT_FALSE(dialog.table->item(0, MatchingDialog::kConfirm)->flags() & Qt::ItemIsEnabled);
  pick->setCurrentIndex(2);
  // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
  // has to emit it by hand.
  emit pick->activated(2);
  EXPECT_EQ(items_[0].registerId, 6);
  EXPECT_EQ(items_[0].invoiceNumber, QStringLiteral("F-2002"));
  EXPECT_TRUE(dialog.table->item(0, MatchingDialog::kConfirm)->flags() & Qt::ItemIsEnabled);
}

TEST_F(InboxDialogs, HistoryShowsTheJournalNewestFirstInSpanishTime) {
  Journal journal;
  journal.Open(
      {QStringLiteral("SQLite3"), {}, QString::fromStdString((dir_.path() / "j.sqlite").string()), {}});
  const QString sha(64, QLatin1Char('e'));
  JournalEntry e;
  e.containerSha256 = sha;
  e.code = QStringLiteral("00");
  e.resultLine = QStringLiteral("00 NOMBRE ROJO MARIA - NIF 00000000T");
  e.verdict = QStringLiteral("Válido");
  e.certificateSha256 = QString(64, QLatin1Char('c'));
  // Stored in UTC but shown in local time: 09:05:07 reads 10:05:07 in mainland Spain in March. The
  // expected text goes through toLocalTime, so the test holds in other time zones too.
  e.verifiedAt = QDateTime(QDate(2026, 3, 10), QTime(9, 5, 7), Qt::UTC);
  journal.Record(e);
  e.code = QStringLiteral("13");
  e.verifiedAt = e.verifiedAt.addDays(1);
  journal.Record(e);
  HistoryDialog dialog(journal, sha, nullptr);
  ASSERT_EQ(dialog.table->rowCount(), 2);
  EXPECT_EQ(dialog.table->item(0, 1)->text(), QStringLiteral("13"));
  // The variable e was moved on a day for the second record, so the older row's time is one day
  // back from it.
  EXPECT_EQ(dialog.table->item(1, 0)->text(),
            e.verifiedAt.addDays(-1).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
  EXPECT_EQ(dialog.table->item(1, 4)->text(), QString(64, QLatin1Char('c')));
}

}  // namespace
}  // namespace sorvani::inbox
