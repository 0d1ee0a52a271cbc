/*
 * Builds a read-only table of one container's past verifications, filled once in the constructor
 * from the journal. Rows keep the order in which the journal returns them, and nothing refreshes
 * them while the dialog is open.
 */
#include "inbox/history_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace sorvani::inbox {

// An invalid time gives an empty cell.
QString HistoryTime(const QDateTime& utc) {
  return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

HistoryDialog::HistoryDialog(Journal& journal, const QString& containerSha256, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("dlgHistorial"));
  setWindowTitle(QStringLiteral("Historial"));
  resize(900, 360);
  auto* layout = new QVBoxLayout(this);
  // Lower case is for display only; the journal is queried with the hash as it was passed in.
  auto* label = new QLabel(QStringLiteral("Contenedor SHA-256: ") + containerSha256.toLower(), this);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(label);
  table = new QTableWidget(this);
  table->setObjectName(QStringLiteral("tblHistorial"));
  table->setColumnCount(5);
  table->setHorizontalHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Código"),
                                    QStringLiteral("Resultado"), QStringLiteral("Veredicto"),
                                    QStringLiteral("Certificado (SHA-256)")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);
  // An exception must not leave the constructor, or the dialog would not open at all; it becomes a
  // message in the result column.
  try {
    const auto entries = journal.History(containerSha256);
    table->setRowCount(static_cast<int>(entries.size()));
    for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
      const JournalEntry& e = entries[static_cast<std::size_t>(r)];
      const QString cells[] = {HistoryTime(e.verifiedAt), e.code, e.resultLine, e.verdict,
                               e.certificateSha256};
      for (int c = 0; c < 5; ++c) table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
  } catch (const std::exception& e) {
    // The cast gives null for anything but an ODBC error, and then what() is decoded in the local
    // 8-bit encoding.
    const auto* error = dynamic_cast<const odbc::Error*>(&e);
    table->setRowCount(1);
    table->setItem(0, 2,
                   new QTableWidgetItem(QStringLiteral("No se ha podido leer el historial: ") +
                                        (error ? error->description() : QString::fromLocal8Bit(e.what()))));
  }
  // Runs after both branches, so the error text also gets a column wide enough.
  table->resizeColumnsToContents();
}

}  // namespace sorvani::inbox
