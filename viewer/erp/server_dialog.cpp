/*
 * Builds a small fixed-size modal form with two text fields, fills them from the caller's location
 * and writes them back only when the user accepts. Accepting with either field empty shows a
 * message and keeps the form open. On success the shared location object and the settings file are
 * both updated before the dialog closes, while cancelling or Escape changes neither. The location
 * and desktop are held by reference, so they must outlive the dialog.
 */
#include "erp/server_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "desktop.h"
#include "settings.h"
#include "widgets/controls.h"
#include "widgets/fonts.h"
#include "widgets/twips.h"

namespace sorvani {
ServerDialog::ServerDialog(ErpLocation& location, Desktop& desktop, QWidget* parent)
    : QDialog(parent), location_(location), desktop_(desktop) {
  setObjectName(QStringLiteral("frmServer"));
  setWindowTitle(QStringLiteral("Configuración"));
  setFixedSize(TwipsToPixels(4875), TwipsToPixels(1770));
  // System colour 5, the window background.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  setFont(FormFont());

  // Siblings created later are drawn on top, so both frames must come before the labels and
  // fields. Shape2 has the size of Shape1 but sits 15 twips further right and down, so only a thin
  // edge of it shows beside the one above.
  auto* shape2 = new ShapeWidget(ShapeWidget::Kind::Rectangle, SystemColour(22), this);
  shape2->setObjectName(QStringLiteral("Shape2"));
  shape2->setGeometry(TwipsRect(45, 45, 4785, 1275));
  auto* shape1 = new ShapeWidget(ShapeWidget::Kind::Rectangle, SystemColour(16), this);
  shape1->setObjectName(QStringLiteral("Shape1"));
  shape1->setGeometry(TwipsRect(30, 30, 4785, 1275));

  label3_ = new QLabel(QStringLiteral("Datos conexión Brenk ERP"), this);
  label3_->setObjectName(QStringLiteral("Label3"));
  label3_->setFont(FormFont(8.25, true));
  label3_->setGeometry(TwipsRect(210, 150, 1965, 210));

  label1_ = new QLabel(QStringLiteral("Servidor"), this);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setGeometry(TwipsRect(210, 525, 615, 210));
  txtServer_ = new QLineEdit(this);
  txtServer_->setObjectName(QStringLiteral("txtServer"));
  txtServer_->setGeometry(TwipsRect(2160, 480, 2415, 315));

  label2_ = new QLabel(QStringLiteral("Base de Datos"), this);
  label2_->setObjectName(QStringLiteral("Label2"));
  label2_->setGeometry(TwipsRect(210, 900, 1065, 210));
  txtDB_ = new QLineEdit(this);
  txtDB_->setObjectName(QStringLiteral("txtDB"));
  txtDB_->setGeometry(TwipsRect(2160, 840, 2415, 315));

  cmdAccept_ = new QPushButton(QStringLiteral("Aceptar"), this);
  cmdAccept_->setObjectName(QStringLiteral("cmdAccept"));
  // The buttons sit below the frame, which ends at 30 + 1275 = 1305 twips, and Cancelar ends flush
  // with its right edge: 3720 + 1095 = 30 + 4785 = 4815.
  cmdAccept_->setGeometry(TwipsRect(2550, 1350, 1095, 375));
  // QDialog makes its push buttons auto-default, which would let Enter in a text field press one
  // of them; both are switched off.
  cmdAccept_->setAutoDefault(false);
  cmdCancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
  cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel_->setGeometry(TwipsRect(3720, 1350, 1095, 375));
  cmdCancel_->setAutoDefault(false);

  connect(cmdAccept_, &QPushButton::clicked, this, &ServerDialog::cmdAccept_Click);
  connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it centres by the fixed size and fills fields that must already exist.
  Form_Load();
}

void ServerDialog::Form_Load() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
  }
  txtServer_->setText(location_.server);
  txtDB_->setText(location_.database);
}

void ServerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus is set on each show, after the base class has handled the event, so typing starts in the
  // server field.
  txtServer_->setFocus(Qt::ActiveWindowFocusReason);
}

void ServerDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ServerDialog::cmdAccept_Click() {
  const QString server = txtServer_->text();
  const QString database = txtDB_->text();
  // Both values are checked before anything is stored, so a refused entry leaves the location and
  // the settings file untouched.
  if (server.isEmpty() || database.isEmpty()) {
    desktop_.MessageBox(QStringLiteral("Debe indicar un nombre de servidor y base de datos."), MsgButtons::Ok,
                        MsgIcon::Information);
    return;
  }
  location_.server = server;
  location_.database = database;
  WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("SERVER"), server);
  WriteIniValue(QStringLiteral("MAIN"), QStringLiteral("DATABASE"), database);
  accept();
}

void ShowServerDialog(ErpLocation& location, Desktop& desktop, QWidget* parent) {
  // A new dialog for each call means text left over from a cancelled edit never reappears.
  ServerDialog dialog(location, desktop, parent);
  dialog.exec();
}

}  // namespace sorvani
