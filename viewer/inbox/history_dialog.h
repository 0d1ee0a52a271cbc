// "Historial": every verification of one container kept in the journal, newest first.
#pragma once

#include <QDialog>
#include <QString>

#include "inbox/journal.h"

class QTableWidget;

namespace sorvani::inbox {

class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // Reads the journal at once; a failure to read shows as the table's only line.
  HistoryDialog(Journal& journal, const QString& containerSha256, QWidget* parent = nullptr);

  QTableWidget* table = nullptr;
};

// A journal time as the history shows it: local time, "dd/mm/yyyy hh:mm:ss".
QString HistoryTime(const QDateTime& utc);

}  // namespace sorvani::inbox
