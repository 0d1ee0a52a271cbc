// The batch verification end to end: worker processes verify against verifyd on loopback (the
// component registered in a private class registry), several at a time.
#include "inbox/batch_verifier.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "settings.h"
#include "test_support.h"
#include "viewer_sandbox.h"

namespace sorvani::inbox {
namespace {

namespace fs = std::filesystem;
using testing_support::SignDocument;
using testing_support::WriteTestContainer;

// Runs whole batches on signed containers written to a sandbox folder and checks the resulting
// items, then what cancelling leaves behind, then how the number of jobs is read from the
// settings. BatchVerifier reports through signals and callbacks, so the tests connect them first,
// call Start and let RunUntil turn the event loop until a flag or job count is reached. Worker
// processes are observed from outside, by comparing the child process list with one taken before
// the batch.
QString Q(const fs::path& p) {
  return QString::fromStdString(p.string());
}

// Runs the event loop until `done` holds or `seconds` pass.
template <typename Pred>
bool RunUntil(Pred done, int seconds = 120) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(5);
  // With loop as the receiver, the timeout is dropped if the loop is destroyed first. The default
  // of 120 becomes 120000 ms.
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  // A condition that already holds skips the loop; calling done() again afterwards tells success
  // from a timeout.
  if (!done()) loop.exec();
  return done();
}

// The nice value of a process, from /proc; a process gone meanwhile counts as the lowest.
int NiceOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  // The command name may itself contain blanks or parentheses, so counting starts after the last
  // closing one. Returning 19, the weakest priority, keeps a worker that has already ended from
  // failing the priority check.
  if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) return 19;
  // Fields after the command's closing parenthesis: state is the 3rd field, nice the 19th.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // The extraction in the condition does the work: starting at field 3, 17 reads leave field 19 in
  // the string.
  for (int i = 3; i <= 19 && fields >> field; ++i) {
  }
  return std::atoi(field.c_str());
}

class BatchVerifierTest : public ::testing::Test {
 protected:
  // Writes `name` in the inbox folder: a container of `document` signed by `signer` over
  // `signedBytes` (the document itself unless told: anything else makes it tampered).
  QString Container(const std::string& name, const std::string& embedded, const std::string& document,
                    const std::string& signer, const std::string& signedBytes = {}) {
    const fs::path path = inbox_ / name;
    // With signedBytes given, the container still carries document, so the signature does not
    // match its content: "factura tres" is embedded while "otra cosa" is signed.
    WriteTestContainer(path, embedded, document,
                       SignDocument(signedBytes.empty() ? document : signedBytes, signer));
    return Q(path);
  }

  // Must stay first: the paths below are built from it in their initializers, and made_ then
  // creates both folders before a test body runs.
  testing_support::ViewerSandbox sandbox_{KALDOVEN_MODULE};
  fs::path inbox_ = sandbox_ / "inbox";
  QString documents_ = Q(sandbox_ / "documents");
  bool made_ = fs::create_directories(inbox_) && fs::create_directories(sandbox_ / "documents");
};

TEST_F(BatchVerifierTest, VerdictsSignersDocumentsAndDuplicates) {
  const QString person = Container("1-person.f64", "factura.pdf", "factura uno", "person");
  const QString entity = Container("2-entity.f64", "factura.pdf", "factura dos", "entity");
  const QString tampered = Container("3-tampered.f64", "otra.pdf", "factura tres", "person", "otra cosa");
  const QString unreadable = Q(inbox_ / "4-unreadable.f64");
  testing_support::WriteFile(inbox_ / "4-unreadable.f64", "esto no es un contenedor");
  const QString copy = Q(inbox_ / "5-copy.f64");
  fs::copy_file(inbox_ / "1-person.f64", inbox_ / "5-copy.f64");
  const QStringList paths{person, entity, tampered, unreadable, copy};

  BatchVerifier batch(paths, documents_, 2);
  int verified = 0;
  batch.onVerified = [&](const InboxItem&) { ++verified; };
  // The hash must be filled in before inspect is called, or the prefix stored here would be empty.
  batch.inspect = [](InboxItem& item) { item.certificateSha256 = item.sha256.left(8); };
  int lastDone = -1;
  QObject::connect(&batch, &BatchVerifier::progress, [&](int done, int total) {
    EXPECT_EQ(total, 5);
    lastDone = done;
  });
  bool finished = false;
  QObject::connect(&batch, &BatchVerifier::finished, [&] { finished = true; });
  batch.Start();
  ASSERT_TRUE(RunUntil([&] { return finished; }));

  const std::vector<InboxItem>& items = batch.Items();
  // In the order of paths. The entity's container gives the entity's id as taxId and the person's
  // as representative; the first and last rows are byte-for-byte copies, so both are marked.
  const struct {
    Verdict verdict;
    const char* taxId;
    const char* representative;
    bool sameBytes;
  } expected[] = {
      {Verdict::Valid, "00000000T", "", true}, {Verdict::Valid, "X0000000X", "00000000T", false},
      {Verdict::NotValid, "", "", false},      {Verdict::Unreadable, "", "", false},
      {Verdict::Valid, "00000000T", "", true},
  };
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].record.path.toStdString());
    EXPECT_EQ(items[i].record.verdict, expected[i].verdict) << items[i].record.resultLine.toStdString();
    EXPECT_EQ(items[i].taxId, QString::fromLatin1(expected[i].taxId));
    EXPECT_EQ(items[i].representativeTaxId, QString::fromLatin1(expected[i].representative));
    EXPECT_EQ(items[i].sameBytesAsAnother, expected[i].sameBytes);
    // Identical files are flagged by sameBytesAsAnother alone, not as the same invoice.
    EXPECT_FALSE(items[i].sameInvoiceAsAnother);
    EXPECT_EQ(items[i].sha256.size(), 64);
    EXPECT_EQ(items[i].certificateSha256, items[i].sha256.left(8));  // the inspection's work is kept
    EXPECT_TRUE(items[i].fileDate.isValid());
    EXPECT_TRUE(items[i].verifiedAt.isValid());
    EXPECT_EQ(items[i].verifiedAt.timeSpec(), Qt::UTC);
  }
  EXPECT_FALSE(items[3].record.warning.isEmpty());
  // Three containers name "factura.pdf": each document has a path of its own, and holds its bytes.
  QSet<QString> documents;
  for (int i : {0, 1, 4}) {
    documents.insert(items[static_cast<size_t>(i)].record.documentPath);
    EXPECT_TRUE(items[static_cast<size_t>(i)].record.documentPath.endsWith(QLatin1String("factura.pdf")));
  }
  EXPECT_EQ(documents.size(), 3);
  EXPECT_EQ(testing_support::ReadFile(items[1].record.documentPath.toStdString()), "factura dos");
  // Tampered and unreadable files are reported through onVerified too.
  EXPECT_EQ(verified, 5);
  EXPECT_EQ(lastDone, 5);
  EXPECT_EQ(batch.Done(), 5);
  EXPECT_FALSE(batch.Running());
}

TEST_F(BatchVerifierTest, CancelEndsWorkersAndMarksTheRestNotVerified) {
  QStringList paths;
  // Far more files than the three workers can hold, so most are still waiting when the batch is
  // cancelled.
  for (int i = 0; i < 12; ++i) {
    const std::string doc = "factura " + std::to_string(i);
    paths << Container("c" + std::to_string(i) + ".f64", "f" + std::to_string(i) + ".pdf", doc, "person");
  }
  const auto before = testing_support::ChildProcesses();  // verifyd
  BatchVerifier batch(paths, documents_, 3);
  bool finished = false;
  QObject::connect(&batch, &BatchVerifier::finished, [&] { finished = true; });
  batch.Start();
  ASSERT_TRUE(RunUntil([&] { return batch.RunningJobs() == 3; }, 30));
  // Without a new child the priority check below would pass with nothing to look at.
  ASSERT_GT(testing_support::ChildProcesses().size(), before.size());
  // The workers give way to the windows: each lowers its priority first thing.
  EXPECT_TRUE(RunUntil(
      [&] {
        for (pid_t pid : testing_support::ChildProcesses()) {
          // Children absent from the earlier list are the workers; each must have a strictly
          // higher nice value than this process.
          if (std::find(before.begin(), before.end(), pid) == before.end() &&
              NiceOf(pid) <= NiceOf(::getpid()))
            return false;
        }
        return true;
      },
      10));
  batch.Cancel();
  // No events are processed in between: the workers must be gone when Cancel returns.
  EXPECT_EQ(batch.RunningJobs(), 0);
  EXPECT_EQ(testing_support::ChildProcesses(), before);
  // finished has to come for a cancelled batch as well, or a caller waiting for it would hang.
  ASSERT_TRUE(RunUntil([&] { return finished; }, 30));
  int cancelled = 0;
  for (const InboxItem& item : batch.Items()) {
    if (item.record.cancelled) {
      ++cancelled;
      EXPECT_EQ(item.record.verdict, Verdict::Unverified);
    }
  }
  // An item is either done or cancelled: with 2 done before the cancellation, 10 are marked.
  EXPECT_EQ(cancelled, 12 - batch.Done());
  EXPECT_GE(cancelled, 9);
  // Nothing starts again once cancelled.
  QCoreApplication::processEvents();
  EXPECT_EQ(testing_support::ChildProcesses(), before);
}

TEST_F(BatchVerifierTest, JobsComeFromTheSettings) {
  const struct {
    const char* value;
    // -1 marks a value that cannot be used, for which the ideal thread count, at least 1, applies.
    int jobs;
  } cases[] = {{"3", 3}, {" 2 ", 2}, {"0", -1}, {"-4", -1}, {"muchos", -1}, {"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_NE(WriteIniValue(QStringLiteral("INBOX"), QStringLiteral("JOBS"), QString::fromLatin1(c.value)),
              0);
    EXPECT_EQ(InboxJobs(), c.jobs > 0 ? c.jobs : std::max(1, QThread::idealThreadCount()));
  }
}

}  // namespace
}  // namespace sorvani::inbox

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The event loops and timers in the tests need an application object. It comes after
  // InitGoogleTest, which takes its own options out of argv.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
