// The server dialog (frmServer): modal, it names the ERP's server and database.
#pragma once

#include <QDialog>

#include "app.h"
#include "desktop.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace sorvani {

class ServerDialog : public QDialog {
  Q_OBJECT

 public:
  // Edits `location` (and the settings file) when accepted.
  ServerDialog(ErpLocation& location, Desktop& desktop, QWidget* parent = nullptr);

  QLineEdit* txtServer() const { return txtServer_; }
  QLineEdit* txtDB() const { return txtDB_; }
  QPushButton* cmdAccept() const { return cmdAccept_; }
  QPushButton* cmdCancel() const { return cmdCancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Form_Load();
  void cmdAccept_Click();

  QLabel* label3_;
  QLabel* label1_;
  QLabel* label2_;
  QLineEdit* txtServer_;
  QLineEdit* txtDB_;
  QPushButton* cmdAccept_;
  QPushButton* cmdCancel_;
  ErpLocation& location_;
  Desktop& desktop_;
};

// Shows the dialog modally, loaded afresh from `location`; returns when it closes.
void ShowServerDialog(ErpLocation& location, Desktop& desktop, QWidget* parent = nullptr);

}  // namespace sorvani
