// The panels the main window lays over its document area: the banner over the document of a
// container that could not be verified, the progress of a verification with its Cancelar button,
// and the start panel (Abrir and the recent containers) while no document is shown.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "container_record.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace sorvani {

// The verdict's colour: green for a valid signature, red for anything else.
inline const QColor kValidColour(0, 180, 0);
inline const QColor kInvalidColour(200, 0, 0);
inline QColor VerdictColour(Verdict verdict) {
  return verdict == Verdict::Valid ? kValidColour : kInvalidColour;
}

// Across the top of the document pane, in the verdict's colour: the mark, and "Reintentar" when
// the verification can be tried again.
class VerdictBanner final : public QWidget {
  Q_OBJECT
 public:
  explicit VerdictBanner(QWidget* parent = nullptr);
  void Show(const QString& text, const QColor& colour, bool retry);
  QString Text() const;
  QPushButton* RetryButton() const { return retry_; }

 signals:
  void retryClicked();

 private:
  QLabel* text_;
  QPushButton* retry_;
};

// What is being verified, a busy bar and Cancelar.
class ProgressPanel final : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressPanel(QWidget* parent = nullptr);
  void Start(const QString& text);
  QString Text() const;
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void cancelClicked();

 private:
  QLabel* text_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

// Abrir, and the recent containers to open again with a click or Enter.
class StartPanel final : public QWidget {
  Q_OBJECT
 public:
  explicit StartPanel(QWidget* parent = nullptr);
  void SetRecent(const QStringList& paths);
  QPushButton* OpenButton() const { return open_; }
  QPushButton* OpenFolderButton() const { return openFolder_; }
  QListWidget* RecentList() const { return recent_; }

 signals:
  void openClicked();
  void openFolderClicked();
  void recentChosen(const QString& path);

 private:
  QPushButton* open_;
  QPushButton* openFolder_;
  QLabel* recentTitle_;
  QListWidget* recent_;
};

}  // namespace sorvani
