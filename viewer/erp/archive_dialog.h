// The archive dialog (frmSaveERP), modal. The user picks company, year and series, searches the VAT
// register, picks an entry (or types its code) and confirms; the container is then stored as an
// attachment of that entry. Statements and formatting live in erp/archive.h.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <cstdint>

#include "desktop.h"
#include "erp/database.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace sorvani {

// The header shading picture: 2000 × 21 pixels, a top row of RGB(250,250,250), then 20 rows
// darkening evenly from RGB(235,235,235) to RGB(204,204,204).
QPixmap HeaderShadingPicture();

// What is archived: the container file itself, and the signer's tax id that the search proposes.
struct ArchiveSubject {
  QString containerPath;
  QString signerNif;
};

class ArchiveDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRowDataRole = Qt::UserRole;
  static inline const QColor kLinkedRow{228, 228, 228};
  static inline const QColor kSelection{254, 225, 122};

  // Creating the dialog loads it (Form_Load); the session's connection must be open. The dialog
  // sets the session's company.
  ArchiveDialog(ErpSession& session, ArchiveSubject subject, Desktop& desktop, QWidget* parent = nullptr);

  // Controls, by the names the dialog's design gives them.
  QLabel* Label6;
  QLabel* Label1;
  QComboBox* cboEmpresas;
  QLabel* Label2;
  QLineEdit* txtEjercicio;
  QLabel* Label3;
  QComboBox* cboSeries;
  QLabel* Label4;
  QLineEdit* txtDocumento;
  QLabel* Label5;
  QLineEdit* txtNIF;
  QPushButton* cmdBuscar;
  QLabel* lblCharge;
  QTableWidget* FlexGrid;
  QLabel* lblManual;
  QPushButton* cmdAccept;
  QPushButton* cmdCancel;
  QPixmap imgCaption;

  int32_t SelectedRegisterId = 0;
  int16_t SelectedYear = 0;
  QString SavedSeriesCode;

  void Form_Load();
  void CargaEmpresas();
  void CargaSeries();
  bool ConfigGrid();
  void FillGrid();
  bool AdjuntaDocumento();
  bool RegistroManual();

  void cboEmpresas_Click();
  // false when the year box holds no number (the focus stays in it).
  bool txtEjercicio_Validate();
  void cmdBuscar_Click();
  void cmdAccept_Click();
  void lblManual_Click();
  void FlexGrid_DblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void ShowRows(int count);
  // The progress of a large container while its pieces are stored.
  bool Attach(int32_t registerId);

  ErpSession& session_;
  ArchiveSubject subject_;
  Desktop& desktop_;
};

// The archive command's dialog, shown modally; returns when it has closed.
void ShowArchiveDialog(ErpSession& session, const ArchiveSubject& subject, Desktop& desktop,
                       QWidget* parent = nullptr);

}  // namespace sorvani
