// The viewer's main window (frmMain). It holds one record per opened container and shows the
// selected one: signer, verdict and document. Every way of opening a container goes through
// openContainer. Its controls keep the names the window's design gives them.
#pragma once

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <memory>

#include "app.h"
#include "container_record.h"
#include "desktop.h"
#include "inbox/signature_inspection.h"
#include "main_window/common_dialog.h"
#include "main_window/layout.h"
#include "verification_head_start.h"
#include "widgets/controls.h"

class QPrinter;
class QStyle;

namespace sorvani {

class HtmlPane;
class PdfPane;
class ProgressPanel;
class StartPanel;
class VerdictBanner;
class VerificationJob;
namespace inbox {
class InboxWindow;
class JournalRecorder;
}  // namespace inbox

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // Item data of lstFiles: the key (an opened container's path) under column 0's user role, the
  // tag (the document's path) and the picture position.
  static constexpr int kKeyRole = Qt::UserRole;
  static constexpr int kTagRole = Qt::UserRole + 1;
  static constexpr int kIconRole = Qt::UserRole + 2;
  // Toolbar entries, from 1 in the order of the button table; the last one opens containers.
  static constexpr int kEntryCount = 8;

  // Creating the window loads it (Form_Load). Every prompt goes through `desktop`.
  explicit MainWindow(Desktop& desktop, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Controls, from the topmost to the bottommost.
  QLabel* pctTerminal;
  ImageList imlButtons;
  QStatusBar* stBar;
  QLabel* stBarPanel1;
  PictureBox* pctViewer;
  QToolBar* tlbButtons;
  VerdictBanner* pctBanner;    // the mark over the document of a container not verified
  ProgressPanel* pctProgress;  // the verification's progress, with Cancelar
  StartPanel* pctStart;        // Abrir and the recent containers, while no document is shown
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
  QLabel* lblRepresentante;  // beside an entity's name: the person who signed for it
  QLabel* Label1;
  ShapeWidget* Shape1;
  ShapeWidget* Line2;
  ShapeWidget* Shape2;
  ShapeWidget* shpShadow;
  ShapeWidget* shpVShadow;

  Desktop& desktop() const { return desktop_; }
  // Where the ERP lives, as read at start and changed by the server dialog.
  ErpLocation& Erp() { return erp_; }

  // The status bar's first panel.
  void SetStatusText(const QString& text);
  QString StatusText() const;

  // Toolbar entry by its place in the button table, from 1 (separators included); nullptr
  // outside 1..kEntryCount.
  QAction* ToolbarEntry(int index) const;
  // The key of a toolbar entry; empty for the separators and the inert entry.
  static QString EntryKey(const QAction* entry);

  // Load sequence: one layout pass, the window placed (where it was left, else centred at its
  // design size, fitted to the screen), toolbar background.
  void Form_Load();
  // Activation: runs when the window is first activated and whenever the activation comes back
  // to it from another window of the viewer (not from a message box or a file dialog, nor from
  // another program). Opens the command line's containers, or asks for one, until one has named
  // its document; a wrong name ends the process there.
  void Form_Activate();
  // Where the activation handler takes the command line's arguments from; empty: the window
  // opens nothing by itself (it is driven by its caller).
  std::function<QStringList()> CommandLineSource;
  // The layout pass, run on every size change.
  void Form_Resize();
  // Paints `control`'s background with pctTerminal's shading, tiled from its top left corner.
  void ApplyToolbarBackground(QWidget* control);

  // --- The open path -------------------------------------------------------------------------
  // Opens one container: its record is made (or, for a container already open, made afresh),
  // listed and selected; it is verified in the worker while the window repaints and takes only
  // Cancelar, Escape and the close button; a container that could not be verified is decoded
  // here and marked. Never ends the process. Returns the record's verdict (Pending when it waits
  // behind the container being opened now; it follows once that one is done).
  Verdict openContainer(const QString& path);
  // Opens each in turn; stops when the window closes.
  void openContainers(const QStringList& paths);
  // Opens after checking the name's "F64" ending; a wrong name is reported and nothing ends.
  void OpenChecked(const QStringList& paths);
  // --- The inbox -----------------------------------------------------------------------------
  // Opens the inbox window on the containers of `folder` (at any depth) and starts verifying
  // them in the background; nullptr when there is nothing to list (the user was told).
  inbox::InboxWindow* openFolder(const QString& folder);
  // Abrir carpeta: asks for the folder, then openFolder.
  void OpenFolderCommand();
  // Lists and shows a container the inbox verified, without verifying it again (a row that the
  // inbox could not verify is opened afresh).
  void ShowInboxRecord(const ContainerRecord& record);
  // The inbox windows open now.
  QList<inbox::InboxWindow*> InboxWindows() const;
  // Runs on each new inbox window before it starts: the program wires its dialogs there.
  std::function<void(inbox::InboxWindow&)> InboxOpened;

  // Ends the verification running now, if any; its worker is gone when this returns.
  void CancelVerification();
  bool Verifying() const { return job_ != nullptr; }
  // A verification begun before the window was built; the first open of its container adopts
  // it, any other open ends it.
  void AdoptHeadStart(std::unique_ptr<VerificationHeadStart> start);

  const std::deque<ContainerRecord>& Records() const { return records_; }
  const ContainerRecord* Record(const QString& containerPath) const;
  const ContainerRecord* SelectedRecord() const;
  // Lists `record` (replacing the record of the same container) and shows it.
  void ShowRecord(const ContainerRecord& record);
  // Removes the selected container from the list; the next one is shown.
  void CloseSelectedContainer();
  // The folder decoded documents go to, chosen on first use.
  QString DocumentFolder();

  // Lists a document under `key` (a container's path; "FILE" for a document listed without a
  // container); false after a reported failure (the key is listed already).
  bool AddFile(const QString& path, const QString& key = QStringLiteral("FILE"));
  // Shows the item's container and opens its document in its pane.
  void lstFiles_ItemClick(QTreeWidgetItem* item);

  // --- Commands ------------------------------------------------------------------------------
  void tlbButtons_ButtonClick(const QString& key);
  void GuardarERP();
  void SaveDocumentCopy();
  void PrintDocument();
  // Prints the PDF shown (or the PDF `file`): the file itself to a PDF file or a print queue,
  // pictures of its pages only where neither takes it.
  void PrintPdf(QPrinter& printer, const QString& file = {});
  // The box for a copy or a printed file that could not be written.
  void ReportSaveFailure(const QString& target, const QString& reason);
  void OpenCommand();
  void ShowUserGuide();
  // The selected container's signer certificate ("Certificado", Ctrl+I), its proof of
  // verification saved as a PDF, and the document printed with that proof after it
  // (Ctrl+Shift+P). The lstFiles context menu offers all three (record_menu.cpp).
  void ShowSelectedCertificate();
  void SaveVerificationProof();
  void PrintWithProof();
  // The selected container's verifications as the journal keeps them ("Historial", Ctrl+H).
  void ShowSelectedHistory();
  // The journal every verification of this window and its inboxes goes to (opened on first use).
  inbox::JournalRecorder& VerificationJournal();
  // Asks for the printer (the print dialog); false when cancelled. Tests replace it.
  std::function<bool(QPrinter& printer)> PrintDialog;
  // The recent containers, most recent first, as the start panel and the Open entry list them.
  QStringList RecentFiles() const { return recent_; }

  // The geometry of the last layout pass, in twips.
  const MainLayout& Layout() const { return layout_; }

 signals:
  // A toolbar button with a key was clicked.
  void ButtonClick(const QString& key);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Verifies the record's container and shows the signer, the verdict and the document.
  void AnalyzeContainer(ContainerRecord& record);
  // The verification client's steps for the record; the display text (empty after a failure,
  // which it has reported).
  QString GetEncriptedFile(ContainerRecord& record);
  // Decodes the document of a container that could not be verified.
  void DecodeUnverified(ContainerRecord& record);
  // The signature checked against the document on this machine (record_menu.cpp): the record's
  // localIntegrity for a container the service could not verify.
  void CheckIntegrityHere(ContainerRecord& record);
  // The container's signature inspected in the worker, as a verification runs; std::nullopt when
  // cancelled (`cancelled` set) or failed.
  std::optional<SignatureInspection> InspectHere(const QString& containerPath, bool* cancelled = nullptr);
  void CreateRecordMenu();
  // The inbox window's dialogs and its journal (inbox_commands.cpp).
  void ConnectInbox(inbox::InboxWindow& window);
  void ShowHistory(const QString& containerSha256, const QString& containerPath, QWidget* parent);
  // Runs the worker to its end while only Cancelar, Escape and closing are taken.
  void RunJob(VerificationJob& job, const QString& what);
  ContainerRecord* FindRecord(const QString& containerPath);
  QTreeWidgetItem* ItemFor(const QString& containerPath) const;
  QTreeWidgetItem* ListRecord(const ContainerRecord& record);
  void ShowSignerBlock(const ContainerRecord* record);
  void SetWarning(const QString& text, const QColor& colour);
  void HidePanes();
  void UpdateViewerPanels();
  void TrackFocusWindow(QWindow* window);
  void AddRecent(const QString& path);

  void CreateControls();
  void CreateToolbar();
  void CreateKeys();
  void ApplyLayout();
  void PlaceWindow();

  Desktop& desktop_;
  ErpLocation erp_;
  std::deque<ContainerRecord> records_;
  QString selected_;    // the container shown
  QString loadedPath_;  // the document loaded in a pane
  QString documentFolder_;
  QStringList recent_;
  VerificationJob* job_ = nullptr;
  inbox::JournalRecorder* journal_ = nullptr;
  bool journalFailureShown_ = false;
  std::unique_ptr<VerificationHeadStart> headStart_;
  bool closing_ = false;
  bool opening_ = false;  // openContainer is running: another open waits in pending_
  QStringList pending_;
  bool documentNamed_ = false;  // a container has named its document in this run
  bool selecting_ = false;

  std::array<QAction*, kEntryCount> entries_{};
  QStyle* focusStyle_ = nullptr;
  MainLayout layout_;
  QPixmap banner_;
  bool loaded_ = false;
  // What held the activation before it came back to this window.
  enum class Previous { Nothing, Prompt, Form };
  Previous previous_ = Previous::Nothing;
  bool activatedBefore_ = false;
  bool activating_ = false;
};

// The start-up routine: reads the ERP location, creates and shows the main window (which takes
// its containers from `commandLine`), lets pending events run once, and hands the window back (it
// lives until the program ends).
std::unique_ptr<MainWindow> Main(Desktop& desktop,
                                 std::function<QStringList()> commandLine = CommandLineArguments);

}  // namespace sorvani
