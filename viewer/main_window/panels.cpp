/*
 * Builds the three widgets and forwards clicks as signals, so that whoever owns a panel decides
 * what a click does. Data comes in through Show, Start and SetRecent, each of which replaces what
 * the panel displayed before. Child widgets are created with the panel as parent, so Qt deletes
 * them along with it. The panels keep no state beyond what these widgets hold: Text() reads the
 * label back rather than a stored copy.
 */
#include "main_window/panels.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvani {

VerdictBanner::VerdictBanner(QWidget* parent)
    : QWidget(parent), text_(new QLabel(this)), retry_(new QPushButton(QStringLiteral("Reintentar"), this)) {
  // A plain child widget does not paint its own background, so without this the colour given to
  // Show would not appear.
  setAutoFillBackground(true);
  text_->setObjectName(QStringLiteral("lblBanner"));
  // A long reason wraps onto a second line rather than being cut.
  text_->setWordWrap(true);
  retry_->setObjectName(QStringLiteral("cmdRetry"));
  retry_->setToolTip(QStringLiteral("Verificar de nuevo el documento"));
  retry_->setAccessibleName(QStringLiteral("Reintentar la verificación"));
  QFont bold = text_->font();
  bold.setBold(true);
  text_->setFont(bold);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 3, 8, 3);
  // The stretch of 1 gives the label the spare width, while the button keeps its natural size at
  // the right edge.
  layout->addWidget(text_, 1);
  layout->addWidget(retry_);
  connect(retry_, &QPushButton::clicked, this, &VerdictBanner::retryClicked);
}

// Starts from the current palette so that only the two roles named here change. The text is white
// whatever the colour, so callers should pass one dark enough to read it on.
void VerdictBanner::Show(const QString& text, const QColor& colour, bool retry) {
  text_->setText(text);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colour);
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  // Set on each call, so a button shown for an earlier message does not linger when this one
  // cannot be retried.
  retry_->setVisible(retry);
  show();
}

QString VerdictBanner::Text() const {
  return text_->text();
}

ProgressPanel::ProgressPanel(QWidget* parent)
    : QWidget(parent),
      text_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancelar"), this)) {
  text_->setObjectName(QStringLiteral("lblProgress"));
  text_->setWordWrap(true);
  bar_->setObjectName(QStringLiteral("prgVerify"));
  bar_->setRange(0, 0);  // no measure of how far a verification is: a busy bar
  bar_->setTextVisible(false);
  cancel_->setObjectName(QStringLiteral("cmdCancel"));
  cancel_->setToolTip(QStringLiteral("Cancelar la verificación (Esc)"));
  cancel_->setAccessibleName(QStringLiteral("Cancelar la verificación"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(text_);
  // Created without a parent: addLayout below hands it to the outer layout, which then owns it.
  auto* row = new QHBoxLayout;
  row->addWidget(bar_, 1);
  row->addWidget(cancel_);
  layout->addLayout(row);
  connect(cancel_, &QPushButton::clicked, this, &ProgressPanel::cancelClicked);
}

// Raised so that it covers its sibling widgets, with the focus on the cancel button so that the
// space bar presses it. Nothing here hides the panel again; that is up to the caller.
void ProgressPanel::Start(const QString& text) {
  text_->setText(text);
  show();
  raise();
  cancel_->setFocus(Qt::OtherFocusReason);
}

QString ProgressPanel::Text() const {
  return text_->text();
}

StartPanel::StartPanel(QWidget* parent)
    : QWidget(parent),
      open_(new QPushButton(QStringLiteral("Abrir..."), this)),
      openFolder_(new QPushButton(QStringLiteral("Abrir carpeta..."), this)),
      recentTitle_(new QLabel(QStringLiteral("Recientes:"), this)),
      recent_(new QListWidget(this)) {
  auto* hint = new QLabel(
      QStringLiteral("Abra uno o varios documentos de firma digital (.f64), o arrástrelos a esta ventana."),
      this);
  hint->setObjectName(QStringLiteral("lblStart"));
  hint->setWordWrap(true);
  open_->setObjectName(QStringLiteral("cmdOpen"));
  open_->setToolTip(QStringLiteral("Abrir un documento de firma digital (Ctrl+O)"));
  open_->setAccessibleName(QStringLiteral("Abrir un documento de firma digital"));
  openFolder_->setObjectName(QStringLiteral("cmdOpenFolder"));
  openFolder_->setToolTip(
      QStringLiteral("Verificar todos los documentos de firma digital de una carpeta (Ctrl+Mayús+O)"));
  openFolder_->setAccessibleName(QStringLiteral("Abrir carpeta"));
  recent_->setObjectName(QStringLiteral("lstRecent"));
  recent_->setAccessibleName(QStringLiteral("Documentos recientes"));
  recent_->setToolTip(QStringLiteral("Haga doble clic o pulse Intro para abrirlo de nuevo"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(hint);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(open_);
  buttons->addWidget(openFolder_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addSpacing(8);
  layout->addWidget(recentTitle_);
  layout->addWidget(recent_);
  // Takes the spare height, so the buttons stay at the top even while the list is hidden.
  layout->addStretch(1);
  // Ten rows: the whole list, no more.
  recent_->setMaximumHeight(recent_->sizeHintForRow(0) > 0 ? recent_->sizeHintForRow(0) * 10 + 4
                                                           : fontMetrics().height() * 12);
  connect(open_, &QPushButton::clicked, this, &StartPanel::openClicked);
  connect(openFolder_, &QPushButton::clicked, this, &StartPanel::openFolderClicked);
  // The path comes from the item's UserRole data, not its visible text, which also holds the file
  // name.
  connect(recent_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { emit recentChosen(item->data(Qt::UserRole).toString()); });
}

// Replaces the whole list and keeps the order of the paths. "/a/factura.f64" is listed as
// "factura.f64", three spaces and the full path, so files of the same name in different folders
// can be told apart.
void StartPanel::SetRecent(const QStringList& paths) {
  recent_->clear();
  for (const QString& path : paths) {
    // Passing the list as parent appends the item and gives the list ownership; clear() above
    // deletes the previous ones.
    auto* item = new QListWidgetItem(QFileInfo(path).fileName() + QStringLiteral("   ") + path, recent_);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
  }
  // With no paths the title and the list both go, leaving the hint and the two buttons.
  recentTitle_->setVisible(!paths.isEmpty());
  recent_->setVisible(!paths.isEmpty());
}

}  // namespace sorvani
