// The viewer's side of the local inspection: the worker run on a container, its answer read, from
// any thread (the inbox inspects hundreds of containers from a thread pool).
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "inbox/signature_inspection.h"
#include "test_support.h"

namespace sorvani {
namespace {

using testing_support::SignDocument;
using testing_support::TempDir;
using testing_support::WriteTestContainer;
using Integrity = SignatureInspection::Integrity;

const std::string kDocument = "%PDF-1.4 factura 2026/0042\n";

class SignatureInspectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The worker is found beside the program that runs it.
    static int argc = 1;
    // QCoreApplication keeps a reference to argc and uses the argv pointers, so all three are
    // static and outlive it; the name is an array because argv takes writable characters.
    static char name[] = "signature_inspection_test";
    static char* argv[] = {name, nullptr};
    // An application already there is reused, since Qt allows only one at a time; one made here is
    // kept to the end of the process.
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  QString Write(const std::string& name, const std::string& document, const std::string& signature) {
    WriteTestContainer(dir_ / name, "factura.pdf", document, signature);
    return QString::fromStdString((dir_ / name).string());
  }

  static inline QCoreApplication* app_ = nullptr;
  TempDir dir_;
};

TEST_F(SignatureInspectionTest, ContainersByCase) {
  // The tampered container holds the document with an added x beside a signature over the
  // original, so the digest differs but the certificate can still be read. A certificate is
  // expected whenever the signature itself can be read, match or not.
  const struct {
    const char* what;
    std::string document;
    std::string signature;
    Integrity integrity;
    bool certificate;
  } cases[] = {
      {"valid", kDocument, SignDocument(kDocument, "person"), Integrity::Matches, true},
      {"tampered", kDocument + "x", SignDocument(kDocument, "person"), Integrity::Mismatch, true},
      {"garbage signature", kDocument, "not a signature", Integrity::Unreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = InspectContainer(Write("a.f64", c.document, c.signature));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->integrity, c.integrity);
    EXPECT_EQ(s->certificate.has_value(), c.certificate);
    EXPECT_EQ(LocalIntegrityOf(s), c.integrity == Integrity::Matches    ? LocalIntegrity::Matches
                                   : c.integrity == Integrity::Mismatch ? LocalIntegrity::Mismatch
                                                                        : LocalIntegrity::Unreadable);
  }
  // No container, or none that reads: no inspection, which the record keeps as unreadable.
  EXPECT_FALSE(InspectContainer(QString::fromStdString((dir_ / "missing.f64").string())));
  testing_support::WriteFile(dir_ / "bad.f64", "no tags at all");
  EXPECT_FALSE(InspectContainer(QString::fromStdString((dir_ / "bad.f64").string())));
  // No inspection and an unreadable signature end up as the same value, so the two cannot be told
  // apart from it later.
  EXPECT_EQ(LocalIntegrityOf(std::nullopt), LocalIntegrity::Unreadable);
}

TEST_F(SignatureInspectionTest, ReadsTheCertificateTheWorkerDescribes) {
  const auto s = InspectContainer(Write("a.f64", kDocument, SignDocument(kDocument, "expired")));
  ASSERT_TRUE(s && s->certificate);
  const CertificateDetail& c = *s->certificate;
  EXPECT_TRUE(c.subject.contains(QStringLiteral("CN=PASADO ANA"))) << c.subject.toStdString();
  EXPECT_TRUE(c.issuer.contains(QStringLiteral("CN=Kaldoven Test Root")));
  EXPECT_EQ(c.notBefore, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(c.notAfter, QDateTime(QDate(2021, 1, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(CertificateDateText(c.notAfter), QStringLiteral("01/01/2021 00:00 UTC"));
  EXPECT_EQ(c.keyUsage, QStringLiteral("Firma digital, No repudio"));
  // 32 bytes as two hex digits each, with a colon between bytes: 32 * 3 - 1 = 95 characters.
  EXPECT_EQ(c.sha256.size(), 32 * 3 - 1);

  // Without an integrity line the answer is no answer; unknown keys are skipped.
  EXPECT_FALSE(ParseInspection("subject=CN=x\n"));
  // One readable integrity line is enough; with no certificate keys the certificate stays absent
  // instead of being filled with blanks.
  const auto bare = ParseInspection("integrity=mismatch\nfuture=1\n");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->integrity, Integrity::Mismatch);
  EXPECT_FALSE(bare->certificate);
}

TEST_F(SignatureInspectionTest, RunsFromWorkerThreads) {
  std::vector<QString> paths;
  // The signatures are dealt so that 0, 1, 3, 5 and 7 match while 2, 4 and 6 do not: answers mixed
  // up between the two groups would show.
  for (int i = 0; i < 8; ++i)
    paths.push_back(Write("c" + std::to_string(i) + ".f64", kDocument + std::to_string(i),
                          SignDocument(kDocument + std::to_string(i % 2 ? i : 0), "person")));
  // Sized beforehand: the threads write to separate elements and nothing reallocates, so no lock
  // is needed.
  std::vector<std::optional<SignatureInspection>> results(paths.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Thread t takes containers t and t + 4. t is captured by value because the loop variable
      // moves on; the rest is captured by reference and outlives the threads through the joins
      // below.
      for (size_t i = t; i < paths.size(); i += 4) results[i] = InspectContainer(paths[i]);
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(results[i]);
    // Odd ones were signed over their own document; even ones (but the first) over another.
    EXPECT_EQ(results[i]->integrity, i % 2 || i == 0 ? Integrity::Matches : Integrity::Mismatch);
  }
}

}  // namespace
}  // namespace sorvani
