// The server dialog (frmServer) offscreen: layout, validation, writes, Escape and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "erp/server_dialog.h"
#include "erp_support.h"
#include "settings.h"

namespace {

using sorvani::ServerDialog;

// Drives the server dialog with simulated clicks and key presses on an offscreen display. For each
// test SetUp writes known values to a private settings file, keeps a copy of its text and opens a
// dialog on location_ and desktop_. Accepted values land in location_ and in the settings file,
// refusals as messages in the scripted desktop. Tests that expect no effect compare location_ and
// the file with the starting state.
class FrmServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication needs argc and argv to stay valid for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "server_dialog_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down during static destruction crashes.
    if (!qApp) new QApplication(argc, argv);
  }
  void SetUp() override {
    erptest::UsePrivateEnvironment(dir_.path());
    location_ = {QStringLiteral("SRV1"), QStringLiteral("Brenk2025")};
    // Written only after UsePrivateEnvironment, which redirects the settings file to dir_.
    sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER"), QStringLiteral("SRV1"));
    sorvani::WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("DATABASE"), QStringLiteral("Brenk2025"));
    // Taken after both writes, so a later difference comes from the dialog.
    settingsBefore_ = erptest::ReadText(sorvani::SettingsFilePath());
    dialog_ = std::make_unique<ServerDialog>(location_, desktop_);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }
  // The dialog goes before the location and desktop it was given.
  void TearDown() override { dialog_.reset(); }
  // Covers both places an accepted dialog writes to; comparing the whole file text also catches an
  // added key.
  void ExpectNothingChanged() {
    EXPECT_EQ(location_.server, QStringLiteral("SRV1"));
    EXPECT_EQ(location_.database, QStringLiteral("Brenk2025"));
    EXPECT_EQ(erptest::ReadText(sorvani::SettingsFilePath()), settingsBefore_);
  }

  erptest::TempDir dir_;
  erptest::ScriptedDesktop desktop_;
  sorvani::ErpLocation location_;
  std::unique_ptr<ServerDialog> dialog_;
  std::string settingsBefore_;
};

TEST_F(FrmServerTest, LayoutAndTexts) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Configuración"));
  EXPECT_EQ(dialog_->size(), QSize(325, 118));
  EXPECT_EQ(dialog_->font().family(), QStringLiteral("Arial"));
  EXPECT_DOUBLE_EQ(dialog_->font().pointSizeF(), 8.25);
  const struct {
    const char* name;
    const char* text;
    QRect geometry;
  } controls[] = {
      {"Label3", "Datos conexión Brenk ERP", {14, 10, 131, 14}},
      {"Label1", "Servidor", {14, 35, 41, 14}},
      {"txtServer", "SRV1", {144, 32, 161, 21}},
      {"Label2", "Base de Datos", {14, 60, 71, 14}},
      {"txtDB", "Brenk2025", {144, 56, 161, 21}},
      {"cmdAccept", "Aceptar", {170, 90, 73, 25}},
      {"cmdCancel", "Cancelar", {248, 90, 73, 25}},
      {"Shape1", nullptr, {2, 2, 319, 85}},
      {"Shape2", nullptr, {3, 3, 319, 85}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    auto* widget = dialog_->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    // Shape1 and Shape2 have a null text: only their geometry is checked.
    if (!c.text) continue;
    QString text;
    // At most one cast succeeds; a control of some other type leaves text empty and fails the
    // comparison.
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    EXPECT_EQ(text, QString::fromUtf8(c.text));
  }
  EXPECT_TRUE(dialog_->findChild<QLabel*>(QStringLiteral("Label3"))->font().bold());
  EXPECT_TRUE(dialog_->txtServer()->hasFocus());
}

TEST_F(FrmServerTest, AcceptNeedsBothFields) {
  // One missing field is enough for a refusal. The dialog stays open after it, so all three rounds
  // use the same dialog.
  const struct {
    const char* server;
    const char* database;
  } cases[] = {{"SRV2", ""}, {"", "Brenk2026"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + "|" + c.database);
    // Makes the count of one below stand for this round's message alone.
    desktop_.messages.clear();
    dialog_->txtServer()->setText(QString::fromUtf8(c.server));
    dialog_->txtDB()->setText(QString::fromUtf8(c.database));
    QTest::mouseClick(dialog_->cmdAccept(), Qt::LeftButton);
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_EQ(desktop_.messages[0].text,
              QStringLiteral("Debe indicar un nombre de servidor y base de datos."));
    EXPECT_EQ(desktop_.messages[0].icon, sorvani::MsgIcon::Information);
    EXPECT_EQ(desktop_.messages[0].buttons, sorvani::MsgButtons::Ok);
    EXPECT_TRUE(desktop_.messages[0].title.isEmpty());
    EXPECT_TRUE(dialog_->isVisible());
    ExpectNothingChanged();
  }
}

TEST_F(FrmServerTest, AcceptStoresTheTextsAsTyped) {
  // Two blanks count as a filled field: only an empty text is refused.
  dialog_->txtServer()->setText(QStringLiteral("  "));
  dialog_->txtDB()->setText(QStringLiteral(" Brenk 2026 "));
  QTest::mouseClick(dialog_->cmdAccept(), Qt::LeftButton);
  EXPECT_TRUE(desktop_.messages.empty());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(location_.server, QStringLiteral("  "));
  EXPECT_EQ(location_.database, QStringLiteral(" Brenk 2026 "));
  // Written untrimmed (the profile functions trim when reading back, as on the original platform).
  const std::string settings = erptest::ReadText(sorvani::SettingsFilePath());
  // The line end in the search text proves that the trailing blanks were written too.
  EXPECT_NE(settings.find("SERVER=  \n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("DATABASE= Brenk 2026 \n"), std::string::npos) << settings;
}

TEST_F(FrmServerTest, CancelAndEscapeChangeNothing) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancelar");
    // Each round needs a newly opened dialog, since Cancel or Escape closes the one it used.
    dialog_ = std::make_unique<ServerDialog>(location_, desktop_);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    dialog_->txtServer()->setText(QStringLiteral("OTHER"));
    dialog_->txtDB()->setText(QStringLiteral("OtherDb"));
    if (escape) {
      // Sent to the text field, so the key has to get from there to the dialog.
      QTest::keyClick(dialog_->txtDB(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog_->cmdCancel(), Qt::LeftButton);
    }
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    ExpectNothingChanged();
  }
  // Opened afresh, it starts from the unchanged values.
  dialog_ = std::make_unique<ServerDialog>(location_, desktop_);
  EXPECT_EQ(dialog_->txtServer()->text(), QStringLiteral("SRV1"));
  EXPECT_EQ(dialog_->txtDB()->text(), QStringLiteral("Brenk2025"));
}

}  // namespace
