// The PDF pane: a PDF view with a small toolbar of our own for pages and zoom.
#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QPdfDocument;
class QPdfView;
class QToolBar;

namespace sorvani {

class PdfPane : public QWidget {
  Q_OBJECT
 public:
  explicit PdfPane(QWidget* parent = nullptr);
  ~PdfPane() override;

  // Shows or hides the pane's own page and zoom toolbar.
  void setShowToolbar(bool show);
  bool ShowsToolbar() const;
  // Displays the PDF file; on failure returns false with a readable reason in *error.
  bool LoadFile(const QString& path, QString* error);

  QPdfDocument* Document() const { return document_; }
  QPdfView* View() const { return view_; }
  int CurrentPage() const;
  void GoToPage(int page);
  void ZoomBy(double factor);
  void FitWidth();
  // The zoom in use (1 = the page at its printed size), also while the page is fitted to the width.
  double Zoom() const;
  QString ZoomText() const;

 protected:
  // Home/End, Ctrl+wheel and Ctrl+plus/minus on the page view.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdatePageText();

  QToolBar* bar_;
  QPdfView* view_;
  QPdfDocument* document_;
  QLabel* pageText_;
  QLabel* zoomText_;
  QAction* previous_;
  QAction* next_;
};

}  // namespace sorvani
