// The archive dialog (frmSaveERP) offscreen on SQLite and PostgreSQL: loading from the settings, the lists,
// the search, the grid, confirming, attaching and what is remembered.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <memory>

#include "archive_support.h"
#include "erp/archive.h"
#include "erp/archive_dialog.h"
#include "erp/archive_steps.h"
#include "erp/database.h"
#include "gui_test_main.h"
#include "settings.h"

namespace {

using archivetest::MsgAnswer;
using archivetest::MsgIcon;
using sorvani::ArchiveDialog;
using sorvani::Dialect;

// Section of the settings file where Remember writes the company, series and year, and where the
// attaching test reads them back.
const QString kMain = QStringLiteral("MAIN");

// Runs each test once per dialect against its own freshly loaded database. The dialog talks to the
// scripted desktop_, so a test queues answers or inputs first, acts on the dialog, then checks the
// recorded messages, the database and the settings.
class FrmSaveERPTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    // Skipping here returns before db_ exists and before the session is connected. gtest still
    // calls TearDown after a skip, so TearDown has to cope with empty pointers and a connection
    // that was never opened.
    if (GetParam() == Dialect::PostgreSql && !erptest::RunningCluster())
      GTEST_SKIP() << "no PostgreSQL cluster";
    erptest::UsePrivateEnvironment(dir_.path());
    db_ = std::make_unique<erptest::TestDatabase>(GetParam(), dir_.path());
    archivetest::LoadData(*db_);
    location_ = db_->Configure();
    // The file name matters: LoadData already gives entry 1 an attachment called "factura.f64", so
    // attaching this file to entry 1 raises the overwrite question, while the other entries have
    // no such clash.
    container_ = dir_.path() / "factura.f64";
    erptest::WritePattern(container_, 5000, 7);
    // The second value is the signer's tax id, which the dialog puts in txtNIF. Most entries of
    // LoadData carry B00000000, so a search finds them without typing anything.
    subject_ = {QString::fromStdString(container_.string()), QStringLiteral("B00000000")};
    ASSERT_TRUE(sorvani::Connect(session_, location_, desktop_));
  }
  // The order is deliberate. The dialog works on session_, so it goes first, and the connection
  // closes before its database is released. Left to the destructors, session_ would die before
  // dialog_, because it is declared after it.
  void TearDown() override {
    dialog_.reset();
    session_.connection.Close();
    db_.reset();
  }
  // Call it before Open: the dialog picks these values up while it is being opened. They are
  // stored as plain text, so a test can also leave one empty or name a company that does not
  // exist.
  void Remember(const char* company, const char* series, const char* year) {
    sorvani::WriteIniValue(kMain, QStringLiteral("COMPANY"), QString::fromUtf8(company));
    sorvani::WriteIniValue(kMain, QStringLiteral("SERIE"), QString::fromUtf8(series));
    sorvani::WriteIniValue(kMain, QStringLiteral("EJERCICIO"), QString::fromUtf8(year));
  }
  // Each call replaces the previous dialog, so a reference from an earlier call dangles
  // afterwards. The wait makes sure the window is really on screen before clicks and visibility
  // checks. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  ArchiveDialog& Open() {
    dialog_ = std::make_unique<ArchiveDialog>(session_, subject_, desktop_);
    dialog_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    return *dialog_;
  }
  // A cell without an item reads as an empty string, so a grid showing just its blank row gives
  // {""} and not an empty list.
  static QStringList Column(const QTableWidget& grid, int column) {
    QStringList cells;
    for (int r = 0; r < grid.rowCount(); ++r)
      cells << (grid.item(r, column) ? grid.item(r, column)->text() : QString());
    return cells;
  }
  // Counts the rows for all companies and entries. LoadData inserts one, so 1 means that nothing
  // has been attached since.
  int Attachments() {
    return db_->Rows(QStringLiteral("SELECT COUNT(*) FROM tblFiles")).front().front().toInt();
  }

  // Declared first so that it is destroyed last, after everything that keeps files inside it.
  erptest::TempDir dir_;
  archivetest::Desktop desktop_;
  std::unique_ptr<erptest::TestDatabase> db_;
  std::unique_ptr<ArchiveDialog> dialog_;
  std::filesystem::path container_;
  sorvani::ErpLocation location_;
  sorvani::ErpSession session_;
  sorvani::ArchiveSubject subject_;
};

TEST_P(FrmSaveERPTest, LoadsWhatTheSettingsRemember) {
  // An empty year and "0" both count as no year, and the box then shows the current one.
  const QString thisYear = QString::number(QDate::currentDate().year());
  // The setting holds the company's number, while the list shows its code and name: "2" selects
  // "[002] - Distribuciones Prueba S.A.". Both companies have a series A, but as separate rows, so
  // the series list must follow the company.
  const struct {
    const char* company;
    const char* series;
    const char* year;
    const char* expectedCompany;
    QStringList expectedSeries;
    const char* expectedSelected;
    QString expectedYear;
  } cases[] = {
      // A company that no longer exists, a series the company lacks, no year.
      {"99", "Z", "", "[001] - Comercial Ejemplo S.L.", {"A", "B"}, "A", thisYear},
      {"1", "B", "0", "[001] - Comercial Ejemplo S.L.", {"A", "B"}, "B", thisYear},
      {"2", "A", "2025", "[002] - Distribuciones Prueba S.A.", {"A"}, "A", QStringLiteral("2025")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.company) + "/" + c.series + "/" + c.year);
    Remember(c.company, c.series, c.year);
    ArchiveDialog& d = Open();
    EXPECT_EQ(d.cboEmpresas->count(), 2);
    EXPECT_EQ(d.cboEmpresas->currentText(), QString::fromUtf8(c.expectedCompany));
    QStringList series;
    for (int i = 0; i < d.cboSeries->count(); ++i) series << d.cboSeries->itemText(i);
    EXPECT_EQ(series, c.expectedSeries);
    EXPECT_EQ(d.cboSeries->currentText(), QString::fromUtf8(c.expectedSelected));
    EXPECT_EQ(d.txtEjercicio->text(), c.expectedYear);
    EXPECT_EQ(d.txtNIF->text(), QStringLiteral("B00000000"));
    EXPECT_TRUE(d.txtDocumento->text().isEmpty());
    // The grid has one blank row even before a search. A row count of 1 therefore does not mean
    // that an entry was found, and a selected id of 0 means none.
    EXPECT_EQ(d.FlexGrid->rowCount(), 1);
    EXPECT_EQ(d.SelectedRegisterId, 0);
  }
  // Messages pile up over all the cases, so this also shows that the vanished company 99 and the
  // unknown series Z are replaced silently.
  EXPECT_TRUE(desktop_.messages.empty()) << desktop_.Texts().join(u'|').toStdString();
}

TEST_P(FrmSaveERPTest, ChangingTheCompanyReloadsTheSeries) {
  Remember("1", "B", "2026");
  ArchiveDialog& d = Open();
  ASSERT_EQ(d.cboSeries->currentText(), QStringLiteral("B"));
  d.cboEmpresas->setCurrentIndex(1);
  d.cboEmpresas_Click();
  // The dialog writes the chosen company into the caller's session, not into a copy of its own.
  EXPECT_EQ(session_.companyId, 2);
  EXPECT_EQ(d.cboSeries->count(), 1);
  EXPECT_EQ(d.cboSeries->currentText(), QStringLiteral("A"));
  d.cboEmpresas->setCurrentIndex(0);
  d.cboEmpresas_Click();
  // Company 2 has no series B, so it fell back to A. Returning to company 1 must bring back the
  // remembered B; simply taking the first series would give A.
  EXPECT_EQ(d.cboSeries->currentText(), QStringLiteral("B"));
}

TEST_P(FrmSaveERPTest, SearchFillsTheGrid) {
  Remember("1", "A", "2026");
  ArchiveDialog& d = Open();
  // A real click covers the wiring of the button as well; the searches further down call the
  // handler directly.
  QTest::mouseClick(d.cmdBuscar, Qt::LeftButton);
  ASSERT_TRUE(desktop_.messages.empty()) << desktop_.Texts().join(u'|').toStdString();
  const QTableWidget& grid = *d.FlexGrid;
  EXPECT_TRUE(grid.isVisible());
  // Series A, book 0, the signer's tax id, 2026 only (not the last day of 2025 nor the first of 2027).
  EXPECT_EQ(Column(grid, 0), (QStringList{"2026/0001", "2026/0010"}));
  // Entry 10 points to account 99, which exists only in company 2. The lookup has to match the
  // company as well as the number, or 49999999 would appear here.
  EXPECT_EQ(Column(grid, 1), (QStringList{"40000001", ""}));  // no matching account: empty
  EXPECT_EQ(Column(grid, 3), (QStringList{"F-1001", "F-2000"}));
  // The expected dates are built with the machine's own locale, as the dialog shows them, so the
  // test does not depend on regional settings.
  const QLocale locale = QLocale::system();
  EXPECT_EQ(Column(grid, 4), (QStringList{locale.toString(QDate(2026, 1, 15), QLocale::ShortFormat),
                                          locale.toString(QDate(2026, 6, 1), QLocale::ShortFormat)}));
  EXPECT_EQ(Column(grid, 5), (QStringList{sorvani::archive::FormatTotal(QStringLiteral("1210")),
                                          sorvani::archive::FormatTotal(QStringLiteral("50"))}));
  EXPECT_EQ(Column(grid, 6), (QStringList{"Si", "No"}));
  // The first cell of a row carries the entry's number in the database, which ties the row to its
  // record independently of the code on display.
  EXPECT_EQ(grid.item(0, 0)->data(ArchiveDialog::kRowDataRole).toInt(), 1);
  EXPECT_EQ(grid.item(1, 0)->data(ArchiveDialog::kRowDataRole).toInt(), 10);
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(grid.item(0, c)->background().color(), ArchiveDialog::kLinkedRow) << c;
    EXPECT_NE(grid.item(1, c)->background().color(), ArchiveDialog::kLinkedRow) << c;
  }
  EXPECT_EQ(grid.item(0, 5)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

  // The fragment keeps LIKE's wildcards; the tax id is taken literally.
  const struct {
    const char* nif;
    const char* fragment;
    QStringList codes;
  } searches[] = {
      {"B00000000", "1_01", {"2026/0001"}},
      {"B00000000", "2000", {"2026/0010"}},
      {"X'1", "", {"O'2026"}},
      {"X'1", "D'", {"O'2026"}},
      {"B00000000", "nada", {""}},
  };
  // The year 2026 and series A stay in place throughout. "1_01" finds F-1001 because the
  // underscore stands for one character, here the first 0. An empty fragment does not filter by
  // document, and "nada" matches nothing, which brings back the single blank row.
  for (const auto& s : searches) {
    SCOPED_TRACE(std::string(s.nif) + "/" + s.fragment);
    d.txtNIF->setText(QString::fromUtf8(s.nif));
    d.txtDocumento->setText(QString::fromUtf8(s.fragment));
    d.cmdBuscar_Click();
    EXPECT_EQ(Column(grid, 0), s.codes);
  }
  EXPECT_TRUE(desktop_.messages.empty());
}

TEST_P(FrmSaveERPTest, BuscarNeedsYearAndTaxId) {
  Remember("1", "A", "2026");
  ArchiveDialog& d = Open();
  // One field is blanked at a time with the other filled in, so each must be enough on its own to
  // refuse the search.
  for (const char* field : {"nif", "year"}) {
    SCOPED_TRACE(field);
    desktop_.messages.clear();
    d.txtNIF->setText(std::string(field) == "nif" ? QString() : QStringLiteral("B00000000"));
    d.txtEjercicio->setText(std::string(field) == "year" ? QString() : QStringLiteral("2026"));
    d.cmdBuscar_Click();
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_EQ(desktop_.messages[0].text,
              QStringLiteral("Debe indicar el Ejercicio y Nif para realizar la búsqueda."));
    EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(Column(*d.FlexGrid, 0), QStringList{""});
  }
  desktop_.messages.clear();
  d.txtEjercicio->setText(QStringLiteral("20x6"));
  EXPECT_FALSE(d.txtEjercicio_Validate());
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, QStringLiteral("El valor de Ejercicio debe ser numérico."));
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Information);
}

TEST_P(FrmSaveERPTest, AceptarWithoutResultsSaysTheEntryDoesNotExist) {
  // Changed before Open, since the dialog takes its starting tax id from the subject. No entry has
  // this one.
  subject_.signerNif = QStringLiteral("Z99999999");
  Remember("1", "A", "2026");
  ArchiveDialog& d = Open();
  d.cmdBuscar_Click();
  // The remaining row is the blank one. Accepting it must not be mistaken for choosing an entry.
  ASSERT_EQ(d.FlexGrid->rowCount(), 1);
  QTest::mouseClick(d.cmdAccept, Qt::LeftButton);
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text, QStringLiteral("El Registro de IVA indicado no existe."));
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Exclamation);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.SelectedRegisterId, 0);
}

TEST_P(FrmSaveERPTest, DecliningLeavesTheDialogOpenAndWritesNothing) {
  // The remembered company and year differ from those chosen below, so saving the choices too
  // early would change the settings file.
  Remember("2", "A", "2025");
  // Entry 1 already holds "factura.f64": its overwrite question comes after the confirmation.
  const struct {
    const char* what;
    std::deque<MsgAnswer> answers;
    int questions;
  } cases[] = {{"confirmation", {MsgAnswer::No}, 1}, {"overwrite", {MsgAnswer::Yes, MsgAnswer::No}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveDialog& d = Open();
    // Read after opening but before any choice is made, so the comparison at the end covers just
    // what the user did in the dialog.
    const std::string settings = erptest::ReadText(sorvani::SettingsFilePath());
    d.cboEmpresas->setCurrentIndex(0);
    d.cboEmpresas_Click();
    d.txtEjercicio->setText(QStringLiteral("2026"));
    d.cmdBuscar_Click();
    desktop_.messages.clear();
    // Answers are used up in order. With Yes then No, the confirmation is accepted and the
    // overwrite refused, hence two questions; a single No stops at the first.
    desktop_.answers = c.answers;
    d.FlexGrid->setCurrentCell(0, 0);
    d.FlexGrid_DblClick();
    ASSERT_EQ(static_cast<int>(desktop_.messages.size()), c.questions)
        << desktop_.Texts().join(u'|').toStdString();
    const QString expected = QStringLiteral(
                                 "Registro IVA:\t2026/0001\r\nCuenta:\t\t40000001\r\nNombre:\t\tSuministros "
                                 "Norte S.L.\r\nFecha:\t\t") +
                             QLocale::system().toString(QDate(2026, 1, 15), QLocale::ShortFormat) +
                             QStringLiteral("\r\nTotal Fra.:\t") +
                             sorvani::archive::FormatTotal(QStringLiteral("1210")) +
                             QStringLiteral("\r\n\r\n¿Confirma adjuntar el documento al Registro de IVA?");
    EXPECT_EQ(desktop_.messages[0].text, expected);
    EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Question);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.SelectedRegisterId, 0);
    EXPECT_EQ(erptest::ReadText(sorvani::SettingsFilePath()), settings);
    EXPECT_EQ(Attachments(), 1);
  }
}

TEST_P(FrmSaveERPTest, AttachingRemembersTheChoicesForNextTime) {
  // Company 99 does not exist, so the "1" found in the settings afterwards can only come from the
  // dialog.
  Remember("99", "", "");
  ArchiveDialog& d = Open();
  d.cboSeries->setCurrentIndex(1);  // B
  d.txtEjercicio->setText(QStringLiteral("2026"));
  d.cmdBuscar_Click();
  ASSERT_EQ(Column(*d.FlexGrid, 0), QStringList{"2026/0004"});
  desktop_.messages.clear();
  desktop_.answers = {MsgAnswer::Yes};
  QTest::mouseClick(d.cmdAccept, Qt::LeftButton);
  // Just the confirmation and the success notice: entry 4 has no attachment yet, so there is no
  // overwrite question.
  ASSERT_EQ(desktop_.messages.size(), 2u) << desktop_.Texts().join(u'|').toStdString();
  EXPECT_EQ(desktop_.messages[1].text, QStringLiteral("Documento adjuntado con éxito."));
  EXPECT_EQ(desktop_.messages[1].icon, MsgIcon::Information);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(db_->StoredSha256(1, 4, QStringLiteral("factura.f64")), erptest::Sha256OfFile(container_));
  EXPECT_EQ(sorvani::ReadIniValue(kMain, QStringLiteral("SERIE")), QStringLiteral("B"));
  EXPECT_EQ(sorvani::ReadIniValue(kMain, QStringLiteral("COMPANY")), QStringLiteral("1"));
  EXPECT_EQ(sorvani::ReadIniValue(kMain, QStringLiteral("EJERCICIO")), QStringLiteral("2026"));

  // This destroys the dialog behind d, which must not be used from here on.
  ArchiveDialog& next = Open();
  EXPECT_EQ(next.cboEmpresas->currentIndex(), 0);
  EXPECT_EQ(next.cboSeries->currentText(), QStringLiteral("B"));
  EXPECT_EQ(next.txtEjercicio->text(), QStringLiteral("2026"));
}

TEST_P(FrmSaveERPTest, ManualLookupFindsCodesOfTheSelectedSeriesOnly) {
  Remember("1", "A", "2026");
  ArchiveDialog& d = Open();
  // Cancelled and empty answers do nothing.
  desktop_.inputs = {std::nullopt, QString()};
  // The two calls use up the two queued inputs: first the cancelled box, then the empty text.
  d.lblManual_Click();
  d.lblManual_Click();
  EXPECT_TRUE(desktop_.messages.empty());
  ASSERT_EQ(desktop_.inputPrompts.size(), 2u);
  EXPECT_EQ(desktop_.inputPrompts[0],
            QStringLiteral("Indique el codigo del Registro de IVA:|Adjuntar documento"));

  // 2026/0004 is in series B.
  desktop_.inputs = {QStringLiteral("2026/0004")};
  d.lblManual_Click();
  // The entry does exist in company 1, so nothing but the series can have hidden it.
  ASSERT_EQ(desktop_.messages.size(), 1u);
  EXPECT_EQ(desktop_.messages[0].text,
            QStringLiteral("No existe ningun Registro de IVA con el codigo '2026/0004' "
                           "en la Empresa indicada."));
  EXPECT_EQ(desktop_.messages[0].icon, MsgIcon::Information);

  // A code with an apostrophe, found literally; then attached (the year and tax id play no part).
  desktop_.messages.clear();
  desktop_.inputs = {QStringLiteral("O'2026")};
  desktop_.answers = {MsgAnswer::Yes};
  d.txtNIF->clear();
  QTest::mouseClick(d.lblManual, Qt::LeftButton);
  ASSERT_EQ(desktop_.messages.size(), 2u) << desktop_.Texts().join(u'|').toStdString();
  EXPECT_TRUE(desktop_.messages[0].text.startsWith(QStringLiteral("Registro IVA:\tO'2026\r\n")));
  EXPECT_EQ(desktop_.messages[1].text, QStringLiteral("Documento adjuntado con éxito."));
  EXPECT_EQ(db_->StoredSha256(1, 11, QStringLiteral("factura.f64")), erptest::Sha256OfFile(container_));
  // Attaching by typed code leaves the selected id at 0, even after success.
  EXPECT_EQ(d.SelectedRegisterId, 0);
}

TEST_P(FrmSaveERPTest, LayoutGridAndEscape) {
  Remember("1", "A", "2026");
  ArchiveDialog& d = Open();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Guardar en Brenk ERP"));
  EXPECT_EQ(d.size(), QSize(586, 420));
  EXPECT_EQ(d.FlexGrid->geometry(), QRect(3, 117, 577, 269));
  EXPECT_EQ(d.lblManual->text(),
            QStringLiteral(
                "Si el Registro de IVA no aparece en en listado haga clic aquí para indicarlo manualmente."));
  // Widths are divided by 15 in whole numbers, so 850 becomes 56 pixels and 2500 becomes 166.
  const int widths[] = {850, 1200, 2500, 1000, 1000, 1000, 820};
  const char* headers[] = {"Codigo", "Cuenta", "Nombre", "Documento", "Fecha", "Total Fra.", "Vinculado"};
  ASSERT_EQ(d.FlexGrid->columnCount(), 7);
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(d.FlexGrid->columnWidth(c), widths[c] / 15);
    EXPECT_EQ(d.FlexGrid->horizontalHeaderItem(c)->text(), QString::fromUtf8(headers[c]));
  }
  const QImage shading = d.imgCaption.toImage();
  ASSERT_EQ(shading.size(), QSize(2000, 21));
  EXPECT_EQ(QColor(shading.pixel(0, 0)), QColor(250, 250, 250));
  EXPECT_EQ(QColor(shading.pixel(1999, 1)), QColor(235, 235, 235));
  EXPECT_EQ(QColor(shading.pixel(5, 20)), QColor(204, 204, 204));
  EXPECT_EQ(d.FlexGrid->palette().color(QPalette::Highlight), ArchiveDialog::kSelection);

  // The key goes to a text box, as it would while typing, and must still close the dialog.
  QTest::keyClick(d.txtDocumento, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_P(FrmSaveERPTest, LargeContainerShowsItsProgress) {
  // Rewritten before the dialog opens. The 5 bytes beyond 3 MiB show that an uneven tail is stored
  // too.
  erptest::WritePattern(container_, 3 * 1024 * 1024 + 5, 11);
  Remember("1", "A", "2026");
  ArchiveDialog& d = Open();
  int maxSeen = -1;
  // Runs at every DoEvents during the copy and keeps the highest value seen on the visible bar; -1
  // would mean it never appeared. It captures a local by reference, so it is removed again after
  // the call.
  desktop_.onDoEvents = [&] {
    if (auto* p = d.findChild<QProgressDialog*>(QStringLiteral("dlgProgress")); p && p->isVisible()) {
      maxSeen = std::max(maxSeen, p->value());
    }
  };
  desktop_.inputs = {QStringLiteral("2026/0010")};
  desktop_.answers = {MsgAnswer::Yes};
  d.lblManual_Click();
  desktop_.onDoEvents = nullptr;
  EXPECT_EQ(desktop_.messages.back().text, QStringLiteral("Documento adjuntado con éxito."));
  // The bar counts in KiB: 3 MiB is 3072, so it must have been seen at 3056 or above. The margin
  // allows for a last step that goes unobserved.
  EXPECT_GE(maxSeen, 3 * 1024 - 16);
  EXPECT_EQ(db_->StoredLength(1, 10, QStringLiteral("factura.f64")), 3 * 1024 * 1024 + 5);
}

INSTANTIATE_TEST_SUITE_P(Databases, FrmSaveERPTest, ::testing::Values(Dialect::Sqlite, Dialect::PostgreSql),
                         [](const auto& info) {
                           // Anything other than SQLite is named PostgreSQL, so a third dialect in
                           // the list needs its own name here: gtest rejects duplicates.
                           return std::string(info.param == Dialect::Sqlite ? "SQLite" : "PostgreSQL");
                         });

}  // namespace
