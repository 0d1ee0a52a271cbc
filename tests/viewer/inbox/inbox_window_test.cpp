// The inbox window offscreen against verifyd on loopback: a folder of 500 containers listed with
// the right verdicts while the UI thread keeps ticking, the ways in (Abrir carpeta, a dropped
// folder), a row shown in the main window, and closing the window mid-batch.
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "gui_test_main.h"
#include "inbox/history_dialog.h"
#include "inbox/inbox_model.h"
#include "inbox/inbox_window.h"
#include "inbox/journal.h"
#include "inbox/journal_recorder.h"
#include "main_window/main_window.h"
#include "main_window/panels.h"
#include "scripted_desktop.h"
#include "settings.h"
#include "test_support.h"
#include "viewer_sandbox.h"

namespace sorvani::inbox {
namespace {

namespace fs = std::filesystem;
using testing_support::SignDocument;
using testing_support::WriteTestContainer;

QString Q(const fs::path& p) {
  return QString::fromStdString(p.string());
}

// `done` is polled between 10 ms waits that run the event loop, so timers and queued signals go on
// while a test waits. It is asked once more after the loop, so a condition met right at the
// deadline still counts, and it must stand being called repeatedly. Running out of time gives
// false, not a failure, which is why callers wrap it in ASSERT_TRUE.
template <typename Pred>
bool RunUntil(Pred done, int seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < seconds * 1000) QTest::qWait(10);
  return done();
}

// What each container of the generated folder is, from its name.
enum class Kind { Person, Entity, Tampered, Unreadable, Copy };
// The last digit decides. In 500 containers that makes 200 of a person, 100 of a company, 100
// tampered, 50 unreadable and 50 copies; the counts and row numbers the tests expect rest on this
// split, so changing it means changing them.
Kind KindOf(int i) {
  switch (i % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
      return Kind::Person;
    case 4:
    case 5:
      return Kind::Entity;
    case 6:
    case 7:
      return Kind::Tampered;
    case 8:
      return Kind::Unreadable;
    default:
      return Kind::Copy;
  }
}

// Members are built in the order declared and destroyed in reverse: folder_ is derived from
// sandbox_ and window_ is given desk_, so the window goes first and the sandbox last. The
// constructor's body runs once all four exist, so the ini value is written after the main window
// is built but before a test opens a folder.
class InboxWindowTest : public ::testing::Test {
 protected:
  InboxWindowTest() {
    fs::create_directories(folder_);
    WriteIniValue(QStringLiteral("INBOX"), QStringLiteral("JOBS"), QStringLiteral("3"));
    window_.CommandLineSource = nullptr;
  }

  // `count` containers: valid ones of a person and of a company, tampered, unreadable and byte
  // copies, one signature per signer reused under varied embedded names.
  void Generate(int count) {
    const std::string doc = "%PDF-1.4 factura";
    const std::string person = SignDocument(doc, "person");
    const std::string entity = SignDocument(doc, "entity");
    // A sound signature by the same person, but over another text. Put beside `doc` it gives a
    // container that reads well and carries a certificate, yet whose signature does not match: not
    // valid, as opposed to unreadable.
    const std::string other = SignDocument("otra factura", "person");
    for (int i = 0; i < count; ++i) {
      const fs::path path = Path(i);
      // The embedded name differs in each container written here, so two of the same kind still
      // differ in their bytes and only the deliberate copies count as duplicates.
      const std::string embedded = "factura-" + std::to_string(i) + ".pdf";
      switch (KindOf(i)) {
        case Kind::Person:
          WriteTestContainer(path, embedded, doc, person);
          break;
        case Kind::Entity:
          WriteTestContainer(path, embedded, doc, entity);
          break;
        case Kind::Tampered:
          WriteTestContainer(path, embedded, doc, other);
          break;
        case Kind::Unreadable:
          testing_support::WriteFile(path, "no es un contenedor " + std::to_string(i));
          break;
        case Kind::Copy:
          // Container 9 copies 0 and 19 copies 10: the source was written earlier in this loop, so
          // the ascending order matters. copy_file throws when the target exists, so a folder with
          // copies is generated once.
          fs::copy_file(Path(i - 9), path);  // a person's container, byte for byte
          break;
      }
    }
  }
  // Three digits with leading zeros make name order equal number order up to 999, which lets the
  // tests take item or row i for container i.
  fs::path Path(int i) const {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.f64", i);
    return folder_ / name;
  }
  // Null for no inbox and for several alike, so a non-null answer also proves that just one is
  // open.
  InboxWindow* OnlyInbox() {
    const auto windows = window_.InboxWindows();
    return windows.size() == 1 ? windows.front() : nullptr;
  }

  testing_support::ViewerSandbox sandbox_{KALDOVEN_MODULE};
  fs::path folder_ = sandbox_ / "bandeja";
  testing::ScriptedDesktop desk_;
  MainWindow window_{desk_};
};

TEST_F(InboxWindowTest, FiveHundredContainersListedWithTheirVerdictsWhileTheWindowStaysResponsive) {
  Generate(500);
  InboxWindow* inbox = window_.openFolder(Q(folder_));
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(inbox->windowTitle(), QStringLiteral("Bandeja de entrada - ") + Q(folder_));
  EXPECT_TRUE(inbox->ProgressBar()->isVisible());
  EXPECT_TRUE(inbox->CancelButton()->isVisible());

  // The UI thread's longest stall: the widest gap between ticks of a 5 ms timer.
  QElapsedTimer sinceTick;
  qint64 longest = 0;
  QTimer ticker;
  // restart() returns the time since the previous tick and starts counting anew, so ticks at 5, 10
  // and 74 ms leave 64 in `longest`. sinceTick has to be started before the ticker, or the first
  // restart() would read an invalid clock.
  QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
  bool finished = false;
  QObject::connect(&inbox->Batch(), &BatchVerifier::finished, [&] { finished = true; });
  sinceTick.start();
  ticker.start(5);
  ASSERT_TRUE(RunUntil([&] { return finished; }, 110));
  ticker.stop();
  std::printf("[ inbox ] 500 containers; longest UI stall %lld ms\n", static_cast<long long>(longest));
  EXPECT_LE(longest, 100);

  QTest::qWait(150);  // the status line's next refresh
  const std::vector<InboxItem>& items = inbox->Batch().Items();
  ASSERT_EQ(items.size(), 500u);
  ASSERT_EQ(inbox->Model()->rowCount(), 500);
  // An entry appears only when a row of that kind is wrong, so an empty map means that verdict,
  // tax id and copy flag are right in all 500 rows.
  std::map<Kind, int> wrong;
  for (int i = 0; i < 500; ++i) {
    const InboxItem& item = items[static_cast<size_t>(i)];
    ASSERT_EQ(item.record.path, Q(Path(i)));
    const Kind kind = KindOf(i);
    const Verdict expected = kind == Kind::Tampered     ? Verdict::NotValid
                             : kind == Kind::Unreadable ? Verdict::Unreadable
                                                        : Verdict::Valid;
    // Tampered rows are expected without a tax id, although their signature was made with the
    // person's certificate.
    const QString taxId = kind == Kind::Entity         ? QStringLiteral("X0000000X")
                          : expected == Verdict::Valid ? QStringLiteral("00000000T")
                                                       : QString();
    // A person's container that one of the copies repeats, and the copies: same bytes.
    const bool copied = kind == Kind::Copy || (i + 9 < 500 && KindOf(i + 9) == Kind::Copy);
    // The copy flag holds for both sides of a pair: row 0 is marked because 9 copies it, and so is
    // 9; row 1 is not, as 10 is a person's own container.
    if (item.record.verdict != expected || item.taxId != taxId || item.sameBytesAsAnother != copied)
      ++wrong[kind];
  }
  EXPECT_TRUE(wrong.empty()) << "wrong rows, by kind: " << wrong.size();
  EXPECT_EQ(inbox->StatusText(),
            QStringLiteral(
                "500 de 500 verificados · 350 válidos · 100 no válidos · 0 sin verificar · 50 ilegibles"));
  EXPECT_FALSE(inbox->ProgressBar()->isVisible());
  EXPECT_FALSE(inbox->CancelButton()->isVisible());

  // The filters as the user sets them.
  inbox->VerdictBox()->setCurrentIndex(2);  // No válidos
  EXPECT_EQ(inbox->Proxy()->rowCount(), 100);
  // Back to all verdicts first: the company's rows are valid and would be hidden by the previous
  // choice. Typing x0000 in lower case still finds X0000000X, in 100 rows.
  inbox->VerdictBox()->setCurrentIndex(0);
  QTest::keyClicks(inbox->TaxIdBox(), QStringLiteral("x0000"));
  EXPECT_EQ(inbox->Proxy()->rowCount(), 100);
}

TEST_F(InboxWindowTest, EveryVerificationIsJournaledWithItsCertificateAndShownInTheHistory) {
  sandbox_.Set("XDG_DATA_HOME", (sandbox_ / "data").string());
  Generate(10);
  InboxWindow* inbox = window_.openFolder(Q(folder_));
  ASSERT_NE(inbox, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !inbox->Batch().Running(); }, 60));
  const std::vector<InboxItem>& items = inbox->Batch().Items();

  // Written by the journal's own thread: read once it has caught up.
  Journal journal;
  journal.Open(ReadJournalLocation());
  std::vector<JournalEntry> copies;
  // Containers 0 and 9 have the same bytes, hence one hash and two entries. The predicate refills
  // `copies` on each poll, so the loop below reads the answer that had both.
  ASSERT_TRUE(RunUntil([&] { return (copies = journal.History(items[0].sha256)).size() == 2; }, 20));
  for (const JournalEntry& e : copies) {
    EXPECT_EQ(e.code, QStringLiteral("00"));
    EXPECT_EQ(e.resultLine, items[0].record.resultLine);
    EXPECT_EQ(e.certificateSha256.size(), 95) << e.certificateSha256.toStdString();  // 32 bytes, "ab:"...
  }
  // Only the item's side is lowered: the journal must already hold the fingerprint in lower case.
  EXPECT_EQ(copies[0].certificateSha256, items[0].certificateSha256.toLower());
  const auto tampered = journal.History(items[6].sha256);
  ASSERT_EQ(tampered.size(), 1u);
  EXPECT_EQ(tampered[0].code, QStringLiteral("12"));
  EXPECT_FALSE(tampered[0].certificateSha256.isEmpty());
  EXPECT_TRUE(journal.History(items[8].sha256).empty());  // unreadable: nothing was verified

  // "Historial…" for the selected row lists both verifications of those bytes.
  inbox->Table()->selectRow(0);
  ASSERT_TRUE(inbox->HistoryButton()->isEnabled());
  inbox->HistoryButton()->click();
  auto* history = inbox->findChild<HistoryDialog*>();
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->table->rowCount(), 2);
  EXPECT_TRUE(inbox->CertificateButton()->isEnabled());
}

TEST_F(InboxWindowTest, ARowTheServiceCouldNotCheckSaysWhatWasCheckedHere) {
  // Nothing listens on this port, so the service cannot answer and the rows are left with the
  // local check alone.
  sandbox_.Set("KALDOVEN_URL", "https://127.0.0.1:" + std::to_string(testing_support::ClosedLoopbackPort()) +
                                   "/sincertificados");
  Generate(8);  // persons, companies and two whose signature is not their document's
  InboxWindow* inbox = window_.openFolder(Q(folder_));
  ASSERT_NE(inbox, nullptr);
  ASSERT_TRUE(RunUntil([&] { return !inbox->Batch().Running(); }, 60));
  for (int row = 0; row < 8; ++row) {
    const InboxItem& item = inbox->Batch().Items()[static_cast<size_t>(row)];
    ASSERT_EQ(item.record.verdict, Verdict::Unverified) << row;
    const bool tampered = KindOf(row) == Kind::Tampered;
    EXPECT_EQ(item.record.localIntegrity, tampered ? LocalIntegrity::Mismatch : LocalIntegrity::Matches)
        << row;
    const QString shown = inbox->Model()->index(row, 0).data().toString();
    EXPECT_TRUE(shown.startsWith(kUnverifiedMark)) << shown.toStdString();
    // Rows 0 to 5 carry the phrase in the cell; 6 and 7 show the mark without it, and their
    // tooltip tells of the mismatch.
    EXPECT_EQ(shown.contains(QStringLiteral("integridad comprobada en este equipo")), !tampered) << row;
    EXPECT_TRUE(inbox->Model()
                    ->index(row, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(tampered ? QStringLiteral("NO CORRESPONDE") : kLocalIntegrityText))
        << row;
  }
}

TEST_F(InboxWindowTest, AbrirCarpetaOpensTheInboxAndARowShowsInTheMainWindowWithoutVerifyingAgain) {
  Generate(6);
  // Cancelled: nothing opens.
  window_.pctStart->OpenFolderButton()->click();
  ASSERT_EQ(desk_.prompts.size(), 1u);
  EXPECT_EQ(desk_.prompts[0].kind, testing::ScriptedDesktop::Prompt::Kind::Folder);
  EXPECT_EQ(desk_.prompts[0].title, QStringLiteral("Abrir carpeta"));
  EXPECT_TRUE(window_.InboxWindows().isEmpty());

  desk_.promptAnswers.push_back(Q(folder_));
  window_.pctStart->OpenFolderButton()->click();
  InboxWindow* inbox = OnlyInbox();
  ASSERT_NE(inbox, nullptr);
  // The main window wires the dialogs' buttons.
  EXPECT_TRUE(inbox->MatchButton()->isEnabled());
  EXPECT_TRUE(inbox->HistoryButton()->isEnabled());
  EXPECT_FALSE(inbox->CertificateButton()->isEnabled());  // until a row is chosen
  int histories = 0;
  // Replaces whatever hook the window had, so the click below is counted here.
  inbox->showHistory = [&] { ++histories; };
  inbox->RefreshHooks();
  ASSERT_TRUE(inbox->HistoryButton()->isEnabled());
  inbox->HistoryButton()->click();
  EXPECT_EQ(histories, 1);

  ASSERT_TRUE(RunUntil([&] { return !inbox->Batch().Running(); }, 60));
  // The entity's row (004): its container gone now, so a second verification could not say Valid.
  inbox->Table()->sortByColumn(InboxModel::kFile, Qt::AscendingOrder);
  fs::remove(Path(4));
  inbox->Table()->setFocus();
  inbox->Table()->selectRow(4);
  QTest::keyClick(inbox->Table(), Qt::Key_Return);
  // Read with no wait after the key press: the record must be handed over at once, with its
  // verdict already known.
  const ContainerRecord* shown = window_.SelectedRecord();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->path, Q(Path(4)));
  EXPECT_EQ(shown->verdict, Verdict::Valid);
  EXPECT_EQ(window_.lblCIFNIF->text(), QStringLiteral("X0000000X"));
  EXPECT_EQ(window_.lstFiles->topLevelItemCount(), 1);
}

TEST_F(InboxWindowTest, DroppedFolderOpensTheInboxBesideADroppedFileAndClosingItEndsTheWorkers) {
  Generate(40);
  const fs::path loose = sandbox_ / "suelta.f64";
  fs::copy_file(Path(0), loose);
  // Taken before the drop, so it holds whatever already ran but none of the inbox's workers.
  const auto before = testing_support::ChildProcesses();  // verifyd
  window_.show();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(folder_)), QUrl::fromLocalFile(Q(loose))});
  const QPoint at = window_.rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window_, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window_, &drop);
  // The folder goes to the inbox, the file to the open path, as before.
  ASSERT_TRUE(RunUntil([&] { return OnlyInbox() != nullptr && window_.Record(Q(loose)); }, 30));
  ASSERT_TRUE(RunUntil([&] { return window_.Record(Q(loose))->verdict != Verdict::Pending; }, 30));
  EXPECT_EQ(window_.Record(Q(loose))->verdict, Verdict::Valid);
  InboxWindow* inbox = OnlyInbox();
  // The close has to fall mid-batch: with the work done, an unchanged process list below would
  // prove nothing.
  ASSERT_TRUE(inbox->Batch().Running());
  ASSERT_GT(inbox->Batch().RunningJobs(), 0);
  window_.VerificationJournal().WaitForWrites();  // the loose file's journal entry: not the inbox's
  inbox->close();
  // No polling here: the workers must be gone when close() returns, while the window may leave the
  // list later.
  EXPECT_EQ(testing_support::ChildProcesses(), before);
  ASSERT_TRUE(RunUntil([&] { return window_.InboxWindows().isEmpty(); }, 10));
}

}  // namespace
}  // namespace sorvani::inbox
