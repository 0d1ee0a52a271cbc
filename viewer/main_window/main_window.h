// frmMain: the viewer's main window. Other parts of the viewer read and write its controls by
// these names, so the members are public and named as the window's design names them.
#pragma once

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <functional>

#include "main_window/common_dialog.h"
#include "main_window/layout.h"
#include "widgets/controls.h"

class QPrinter;

namespace sorvani {

class HtmlPane;
class PdfPane;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // Item data of lstFiles: the key under column 0's user role, the tag and the picture position.
  static constexpr int kKeyRole = Qt::UserRole;
  static constexpr int kTagRole = Qt::UserRole + 1;
  static constexpr int kIconRole = Qt::UserRole + 2;

  // Creating the window loads it (Form_Load).
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Controls, from the topmost to the bottommost.
  QLabel* pctTerminal;
  ImageList imlButtons;
  QStatusBar* stBar;
  QLabel* stBarPanel1;
  PictureBox* pctViewer;
  QToolBar* tlbButtons;
  PdfPane* PDFViewer;
  HtmlPane* HTMLViewer;
  CommonDialog dlgFiles;
  QTreeWidget* lstFiles;
  ImageList imgFiles;
  QLabel* imgQORA;
  ShapeWidget* shpViewer;
  QLabel* lblWarning;
  ShapeWidget* shpFiles;
  QLabel* lblCIFNIF;
  QLabel* Label2;
  QLabel* lblNombre;
  QLabel* Label1;
  ShapeWidget* Shape1;
  ShapeWidget* Line2;
  ShapeWidget* Shape2;
  ShapeWidget* shpShadow;
  ShapeWidget* shpVShadow;

  // The status bar's first panel.
  void SetStatusText(const QString& text);
  QString StatusText() const;

  // Toolbar entry by its place in the button table, from 1 (separators included); nullptr
  // outside 1..7.
  QAction* ToolbarEntry(int index) const;
  // The key of a toolbar entry; empty for the separators and the inert entry.
  static QString EntryKey(const QAction* entry);

  // Load sequence: one layout pass, centre on the screen, toolbar background.
  void Form_Load();
  // Activation: runs when the window is first activated and whenever the activation comes back
  // to it from another window of the viewer (not from a message box or a file dialog, nor from
  // another program).
  void Form_Activate();
  // Where the activation handler takes the command-line text from.
  std::function<QString()> CommandLineSource;
  // The layout pass, run on every size change.
  void Form_Resize();
  // Paints `control`'s background with pctTerminal's shading, tiled from its top left corner.
  void ApplyToolbarBackground(QWidget* control);

  // Lists a document; false after a reported failure.
  bool AddFile(const QString& path);
  // Opens the item's document in its pane.
  void lstFiles_ItemClick(QTreeWidgetItem* item);

  // The toolbar's commands: the click dispatch, the archive command, save a copy, print.
  void tlbButtons_ButtonClick(const QString& key);
  void GuardarERP();
  void SaveDocumentCopy();
  void PrintDocument();
  // Asks for the printer (the print dialog); false when cancelled. Tests replace it.
  std::function<bool(QPrinter& printer)> PrintDialog;

  // The geometry of the last layout pass, in twips.
  const MainLayout& Layout() const { return layout_; }

 signals:
  // A toolbar button with a key was clicked.
  void ButtonClick(const QString& key);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Verifies ContainerFile and shows the signer, the verdict and the document.
  void AnalyzeContainer();
  void SetWarning(const QString& text, const QColor& colour);
  void TrackFocusWindow(QWindow* window);

  void CreateControls();
  void CreateToolbar();
  void ApplyLayout();

  std::array<QAction*, 7> entries_{};
  MainLayout layout_;
  QPixmap banner_;
  bool loaded_ = false;
  // What held the activation before it came back to this window.
  enum class Previous { Nothing, Prompt, Form };
  Previous previous_ = Previous::Nothing;
  bool activatedBefore_ = false;
  bool activating_ = false;
};

}  // namespace sorvani
