// No text is cut: the main window in its three looks (a valid company signature, a document
// changed after signing, a verification that could not be made), the server dialog and the
// archive dialog after a search, each label's text measured in its font against its room. Run
// at 96 and at 144 dpi (SORVANI_TEST_DPI).
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "archive_support.h"
#include "container_record.h"
#include "erp/archive_dialog.h"
#include "erp/archive_steps.h"
#include "erp/server_dialog.h"
#include "gui_test_main.h"
#include "main_window/main_window.h"
#include "text_fit.h"

namespace {

using sorvani::testing::ClippedTexts;

class TextFit : public ::testing::Test {
 protected:
  void SetUp() override { erptest::UsePrivateEnvironment(dir_.path()); }
  QString Path(const char* name) const { return QString::fromStdString((dir_.path() / name).string()); }

  erptest::TempDir dir_;
  archivetest::Desktop desktop_;
};

TEST_F(TextFit, MainWindow) {
  const QString document = Path("factura.pdf");
  {
    QPdfWriter writer(document);
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("Factura FAC-0050"));
  }
  sorvani::MainWindow window(desktop_);
  window.CommandLineSource = {};
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const struct {
    const char* look;
    QString line;  // empty: cancelled
  } looks[] = {
      {"valid",
       "00 ENTIDAD ACME SUMINISTROS TECNICOS SA - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T"},
      {"tampered", "12 Firma no válida: el documento no coincide con la firma."},
      {"unverified", ""},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.look);
    sorvani::ContainerRecord record;
    record.path = Path("factura.f64");
    record.documentPath = document;
    if (look.line.isEmpty())
      sorvani::ApplyCancel(record);
    else
      sorvani::ApplyResultLine(record, look.line);
    window.ShowRecord(record);
    QTest::qWait(50);
    EXPECT_EQ(ClippedTexts(&window), QStringList()) << "at " << qgetenv("SORVANI_TEST_DPI").toStdString();
  }
}

TEST_F(TextFit, ServerDialog) {
  sorvani::ErpLocation location{QStringLiteral("SRV-ERP"), QStringLiteral("Brenk")};
  sorvani::ServerDialog dialog(location, desktop_);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(ClippedTexts(&dialog), QStringList());
}

TEST_F(TextFit, ArchiveDialogAfterASearch) {
  erptest::TestDatabase db(sorvani::Dialect::Sqlite, dir_.path());
  archivetest::LoadData(db);
  sorvani::ErpSession session;
  ASSERT_TRUE(sorvani::Connect(session, db.Configure(), desktop_));
  sorvani::ArchiveDialog dialog(session, {Path("factura.f64"), QStringLiteral("B00000000")}, desktop_);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.txtEjercicio->setText(QStringLiteral("2026"));
  dialog.cmdBuscar_Click();
  ASSERT_GT(dialog.FlexGrid->rowCount(), 1);
  EXPECT_EQ(ClippedTexts(&dialog), QStringList());
  // Enlarged, the grid takes the room; the buttons keep to the bottom right corner.
  const QRect grid = dialog.FlexGrid->geometry();
  const QPoint fromCorner = dialog.rect().bottomRight() - dialog.cmdCancel->geometry().bottomRight();
  dialog.resize(dialog.width() + 200, dialog.height() + 100);
  QTest::qWait(20);
  EXPECT_EQ(dialog.FlexGrid->geometry().size(), grid.size() + QSize(200, 100));
  EXPECT_EQ(dialog.rect().bottomRight() - dialog.cmdCancel->geometry().bottomRight(), fromCorner);
  // A search that finds nothing says so over the grid.
  dialog.txtNIF->setText(QStringLiteral("Z9999999Z"));
  dialog.cmdBuscar_Click();
  EXPECT_TRUE(dialog.lblNoResults->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.lblNoResults->text().startsWith(QStringLiteral("Sin resultados")));
  EXPECT_EQ(ClippedTexts(&dialog), QStringList());
  session.connection.Close();
}

}  // namespace
