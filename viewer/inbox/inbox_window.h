// The inbox window: a folder's containers verified in the background and listed with their
// verdict, signer, tax id and date; sorted by any column, filtered by verdict and tax id. A row
// opens its container in the main window. The buttons of the matching, history and certificate
// dialogs call handlers that the program fills in; each stays disabled while its handler is unset.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "inbox/batch_verifier.h"
#include "inbox/inbox_item.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace sorvani::inbox {

class InboxModel;
class InboxProxy;

class InboxWindow final : public QWidget {
  Q_OBJECT
 public:
  // `paths` are the containers of `folder`; their documents go to `documentFolder`, at most
  // `jobs` verifications at a time. Nothing runs before Start.
  InboxWindow(const QString& folder, const QStringList& paths, const QString& documentFolder, int jobs,
              QWidget* parent = nullptr);
  ~InboxWindow() override;

  void Start();
  BatchVerifier& Batch() { return batch_; }
  const QString& Folder() const { return folder_; }

  // Shows a row's container (already verified by the batch) in the main window.
  std::function<void(const InboxItem&)> showItem;
  // The dialogs' handlers; call RefreshHooks once they are set.
  std::function<void()> matchAndArchive;                  // "Emparejar y archivar…"
  std::function<void()> showHistory;                      // "Historial…"
  std::function<void(const InboxItem&)> showCertificate;  // "Certificado…", for the selected row
  void RefreshHooks();

  // The row selected in the table (its item); nullptr when none.
  const InboxItem* SelectedItem() const;
  // The status line's text, as it stands now (it is refreshed at most every 100 ms).
  QString StatusText() const;

  QTableView* Table() const { return table_; }
  InboxModel* Model() const { return model_; }
  InboxProxy* Proxy() const { return proxy_; }
  QComboBox* VerdictBox() const { return verdict_; }
  QLineEdit* TaxIdBox() const { return taxId_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* MatchButton() const { return match_; }
  QPushButton* HistoryButton() const { return history_; }
  QPushButton* CertificateButton() const { return certificate_; }
  QLabel* StatusLine() const { return status_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Activate(const QModelIndex& proxyIndex);
  void UpdateStatus();

  QString folder_;
  BatchVerifier batch_;
  InboxModel* model_;
  InboxProxy* proxy_;
  QTableView* table_;
  QComboBox* verdict_;
  QLineEdit* taxId_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QLabel* status_;
  QPushButton* match_;
  QPushButton* history_;
  QPushButton* certificate_;
  QTimer statusTimer_;
};

}  // namespace sorvani::inbox
