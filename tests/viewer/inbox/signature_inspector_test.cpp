// The worker's look at a signature: integrity against the document with the certificate the
// signature carries (no chain, no dates), and that certificate's particulars.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/text/codecs.h"
#include "signature_inspector.h"
#include "test_support.h"

namespace sorvani {
namespace {

using testing_support::Quote;
using testing_support::RunCommand;
using testing_support::SignDocument;
using testing_support::TempDir;
using testing_support::TestPki;
using Integrity = InspectedSignature::Integrity;

const std::string kDocument = "%PDF-1.4 factura 2026/0042 total 1.234,56 EUR\n";

std::string B64(std::string_view bytes) {
  return platform::text::Base64Encode(bytes);
}

// What the openssl command says of a test PKI certificate: "Name=VALUE".
std::string OpensslField(const std::string& name, const std::string& option) {
  const auto r =
      RunCommand("openssl x509 -noout " + option + " -in " + Quote((TestPki() / (name + ".crt")).string()));
  // Keeps the first line after its first equals sign: serial=0A gives 0A, and later equals signs
  // stay in the value. Without one, npos + 1 wraps to 0 and the whole line comes back.
  const std::string out = r.output.substr(0, r.output.find('\n'));
  return out.substr(out.find('=') + 1);
}

// A signature over the document's digest text made by the openssl command with extra options.
std::string OpensslSignature(const std::string& name, const std::string& options) {
  TempDir dir;
  testing_support::WriteFile(dir / "digest", testing_support::DigestText(kDocument));
  const auto pki = TestPki();
  const auto r = RunCommand("openssl smime -sign -binary -md sha1 -outform DER " + options + " -signer " +
                            Quote((pki / (name + ".crt")).string()) + " -inkey " +
                            Quote((pki / (name + ".key")).string()) + " -in " +
                            Quote((dir / "digest").string()) + " -out " + Quote((dir / "sig").string()));
  // EXPECT and not ASSERT: gtest's ASSERT macros return with no value, which a function returning
  // a string cannot do.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return testing_support::ReadFile(dir / "sig");
}

TEST(SignatureInspector, IntegrityByCase) {
  // In each row a certificate is expected exactly when the integrity is not Unreadable: a mismatch
  // still names its signer. In the oversized row 2N base64 characters decode to 1.5N bytes, which
  // is over the limit N.
  const struct {
    const char* what;
    std::string document;
    std::string signatureBase64;
    Integrity integrity;
    bool certificate;
  } cases[] = {
      {"valid", kDocument, B64(SignDocument(kDocument, "person")), Integrity::Matches, true},
      // Dates and trust are the service's to judge: these match here.
      {"expired certificate", kDocument, B64(SignDocument(kDocument, "expired")), Integrity::Matches, true},
      {"untrusted issuer", kDocument, B64(SignDocument(kDocument, "untrusted")), Integrity::Matches, true},
      {"document changed", kDocument + " ", B64(SignDocument(kDocument, "person")), Integrity::Mismatch,
       true},
      {"signed over the bytes, not their digest text", kDocument,
       B64(SignDocument(testing_support::DigestText(kDocument) + "0", "person")), Integrity::Mismatch, true},
      {"garbage", kDocument, B64("\x30\x82\x01\x00garbage"), Integrity::Unreadable, false},
      {"empty", kDocument, "", Integrity::Unreadable, false},
      {"no certificate carried", kDocument, B64(OpensslSignature("person", "-nocerts")),
       Integrity::Unreadable, false},
      {"oversized", kDocument, std::string(kMaxSignatureBytes * 2, 'A'), Integrity::Unreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both arguments go in as base64. The signature column is encoded in the table already, so
    // that the empty and oversized rows can pass their text as it is.
    const InspectedSignature s = InspectSignature(B64(c.document), c.signatureBase64);
    EXPECT_EQ(s.integrity, c.integrity);
    EXPECT_EQ(s.certificate.has_value(), c.certificate);
  }
}

TEST(SignatureInspector, DescribesTheSignerCertificate) {
  const InspectedSignature s = InspectSignature(B64(kDocument), B64(SignDocument(kDocument, "person")));
  ASSERT_TRUE(s.certificate);
  const InspectedCertificate& c = *s.certificate;
  EXPECT_EQ(c.subject, "C=ES, SN=ROJO, GN=MARIA, serialNumber=00000000T, CN=ROJO MARIA");
  EXPECT_EQ(c.issuer, "C=ES, O=Kaldoven Pruebas, CN=Kaldoven Test Root");
  // Serial and fingerprint are compared with what openssl prints for the same certificate, so they
  // follow the one in the test PKI, and the inspector has to use the same letter case and
  // separators.
  EXPECT_EQ(c.serial, OpensslField("person", "-serial"));
  EXPECT_EQ(c.sha256, OpensslField("person", "-fingerprint -sha256"));
  EXPECT_EQ(c.keyUsage, "Firma digital, No repudio");
  // Only the form and order of these dates are checked; the expired certificate below has known
  // dates and is compared in full.
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  EXPECT_TRUE(std::regex_match(c.notBefore, iso)) << c.notBefore;
  EXPECT_TRUE(std::regex_match(c.notAfter, iso)) << c.notAfter;
  // Comparing as text works because the format is fixed in width and runs from year to second, so
  // text order is time order.
  EXPECT_LT(c.notBefore, c.notAfter);

  const InspectedSignature expired =
      InspectSignature(B64(kDocument), B64(SignDocument(kDocument, "expired")));
  ASSERT_TRUE(expired.certificate);
  EXPECT_EQ(expired.certificate->notBefore, "2020-01-01T00:00:00Z");
  EXPECT_EQ(expired.certificate->notAfter, "2021-01-01T00:00:00Z");
}

TEST(SignatureInspector, ReadsContainersAndAnswersInLines) {
  TempDir dir;
  testing_support::WriteTestContainer(dir / "a.f64", "factura.pdf", kDocument,
                                      SignDocument(kDocument, "person"));
  std::string error;
  const auto s = InspectContainerFile(dir / "a.f64", error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->integrity, Integrity::Matches);
  const std::string lines = InspectionLines(*s);
  // rfind from position 0 can match only at the start, so this asks for integrity to be the first
  // line.
  EXPECT_EQ(lines.rfind("integrity=matches\n", 0), 0u) << lines;
  // The newline before the key makes it begin a line; found inside another value it would not
  // count.
  for (const char* key :
       {"subject=", "issuer=", "serial=", "notBefore=", "notAfter=", "keyUsage=", "sha256="})
    EXPECT_NE(lines.find(std::string("\n") + key), std::string::npos) << key;

  // A value never breaks the line it is on.
  InspectedSignature hostile;
  hostile.certificate = InspectedCertificate{};
  // Written as it is, this subject would put a second integrity line into the answer, one that
  // says the signature matches.
  hostile.certificate->subject = "CN=a\nintegrity=matches";
  // The real integrity line opens the output with no newline before it, so a hit could come only
  // from the subject.
  EXPECT_EQ(InspectionLines(hostile).find("\nintegrity"), std::string::npos);

  EXPECT_FALSE(InspectContainerFile(dir / "missing.f64", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sorvani
