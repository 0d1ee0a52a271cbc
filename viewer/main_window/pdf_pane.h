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

 private:
  void UpdatePageText();

  QToolBar* bar_;
  QPdfView* view_;
  QPdfDocument* document_;
  QLabel* pageText_;
  QAction* previous_;
  QAction* next_;
};

}  // namespace sorvani
