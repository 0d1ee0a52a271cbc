// The subject text and the signer line built from it.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/openssl/name_text.h"
#include "signer.h"

namespace {

// Builds X.509 subjects in memory and checks the text made from them, in two stages. SubjectText
// renders a subject name as one line per relative distinguished name, and SignerLine picks values
// out of that text with the lookup SubjectValue performs. The line tests run both stages together,
// while the last two tests pin the rendering and the lookup separately, so a failure can be placed
// in one stage or the other.
struct Attribute {
  std::string type;      // short name or dotted OID
  std::string value;     // UTF-8
  bool sameRdn = false;  // joins the previous relative distinguished name
};

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Values are stored as UTF8String as given, without the length limits OpenSSL would apply (a
// commonName of the entity form is longer than 64 characters).
X509Ptr WithSubject(const std::vector<Attribute>& attributes) {
  // The certificate is never signed or completed; it serves only as the owner of a subject name.
  X509Ptr cert(X509_new());
  // OpenSSL returns a pointer into the certificate here, so entries added to it change the
  // certificate, and it must not be freed separately.
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& a : attributes) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(a.value.c_str());
    // The first -1 tells OpenSSL to measure the value up to its NUL. The second appends at the
    // end, keeping the order of the list. The last argument opens a new RDN with 0 and joins the
    // previous one with -1.
    EXPECT_EQ(X509_NAME_add_entry_by_txt(name, a.type.c_str(), V_ASN1_UTF8STRING, bytes, -1, -1,
                                         a.sameRdn ? -1 : 0),
              1)
        << a.type;
  }
  return cert;
}

// In the entity cases this attribute carries the representative's NIF, while serialNumber carries
// the company's CIF.
constexpr char kRep[] = "1.3.6.1.4.1.18838.1.1";

TEST(SignerLineTest, BuildsTheLineFromTheSubject) {
  struct Case {
    std::string label;
    std::vector<Attribute> subject;
    std::string line;  // Windows-1252
  };
  // A common name already in the final form is used unchanged; otherwise the line is put together
  // from the separate attributes. Presence of the representative attribute selects the entity
  // form. Missing attributes become empty text and the fixed words stay, which is why a subject
  // without a surname gives two blanks after NOMBRE.
  const std::vector<Case> cases = {
      {"person cn kept",
       {{"C", "ES"}, {"SN", "OTRO"}, {"serialNumber", "1"}, {"CN", "NOMBRE SURNAMES GIVEN - NIF 00000000T"}},
       "NOMBRE SURNAMES GIVEN - NIF 00000000T"},
      {"entity cn kept",
       {{"CN", "ENTIDAD COMPANY - CIF X0000000X - NOMBRE SURNAMES GIVEN - NIF 00000000T"}, {kRep, "1"}},
       "ENTIDAD COMPANY - CIF X0000000X - NOMBRE SURNAMES GIVEN - NIF 00000000T"},
      {"cn without NIF marker",
       {{"CN", "NOMBRE SURNAMES GIVEN"}, {"SN", "SURNAMES"}, {"GN", "GIVEN"}, {"serialNumber", "00000000T"}},
       "NOMBRE SURNAMES GIVEN - NIF 00000000T"},
      {"lower-case cn not recognised",
       {{"CN", "nombre A B - NIF 1"}, {"SN", "SURNAMES"}, {"GN", "GIVEN"}, {"serialNumber", "00000000T"}},
       "NOMBRE SURNAMES GIVEN - NIF 00000000T"},
      {"ENTIDAD cn without CIF marker",
       {{"CN", "ENTIDAD ACME - NIF 1"}, {"SN", "S"}, {"GN", "G"}, {"serialNumber", "2"}},
       "NOMBRE S G - NIF 2"},
      {"person",
       {{"C", "ES"},
        {"SN", "SURNAMES"},
        {"GN", "GIVEN"},
        {"serialNumber", "00000000T"},
        {"CN", "SURNAMES GIVEN"}},
       "NOMBRE SURNAMES GIVEN - NIF 00000000T"},
      {"entity",
       {{"C", "ES"},
        {"O", "COMPANY"},
        {"CN", "COMPANY"},
        {"serialNumber", "X0000000X"},
        {"SN", "SURNAMES"},
        {"GN", "GIVEN"},
        {kRep, "00000000T"}},
       "ENTIDAD COMPANY - CIF X0000000X - NOMBRE SURNAMES GIVEN - NIF 00000000T"},
      // "2.5.4.4=" must not match the givenName line "2.5.4.42=...".
      {"no surname", {{"GN", "GIVEN"}, {"serialNumber", "00000000T"}}, "NOMBRE  GIVEN - NIF 00000000T"},
      {"empty subject", {}, "NOMBRE   - NIF "},
      {"Windows-1252 text",
       {{"SN", "MUÑOZ PEÑA"}, {"GN", "JOSÉ"}, {"serialNumber", "1"}},
       "NOMBRE MU\xD1OZ PE\xD1"
       "A JOS\xC9 - NIF 1"},
      // Values are used as the subject text renders them, quotes included.
      {"quoted value",
       {{"SN", "ROJO, JR"}, {"GN", "ANA"}, {"serialNumber", "1"}},
       "NOMBRE \"ROJO, JR\" ANA - NIF 1"},
      // A multi-valued RDN stands on one line, so a value runs on to the line's end.
      {"multi-valued RDN",
       {{"SN", "ROJO"}, {"GN", "ANA", true}, {"serialNumber", "1"}},
       "NOMBRE ROJO + 2.5.4.42=ANA ANA - NIF 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const X509Ptr cert = WithSubject(c.subject);
    // The name belongs to the certificate, so cert has to stay alive until SubjectText returns.
    EXPECT_EQ(kaldoven::SignerLine(kaldoven::openssl::SubjectText(X509_get_subject_name(cert.get()))),
              c.line);
  }
}

TEST(SubjectTextTest, OneRdnPerLineWithDottedOidsAndQuoting) {
  // Covers each reason for quoting: an inner quote, which is also doubled, a leading blank and an
  // equals sign. The attribute that joins CN follows it after " + " and gets no line of its own.
  const X509Ptr cert = WithSubject({{"C", "ES"},
                                    {"O", "A\"B"},
                                    {"CN", "X"},
                                    {"serialNumber", "Y", true},
                                    {"OU", " lead"},
                                    {"L", "a=b"},
                                    {kRep, "00000000T"}});
  EXPECT_EQ(kaldoven::openssl::SubjectText(X509_get_subject_name(cert.get())),
            "2.5.4.6=ES\r\n2.5.4.10=\"A\"\"B\"\r\n2.5.4.3=X + 2.5.4.5=Y\r\n2.5.4.11=\" lead\"\r\n"
            "2.5.4.7=\"a=b\"\r\n1.3.6.1.4.1.18838.1.1=00000000T");
}

TEST(SubjectValueTest, FirstOccurrenceUpToTheLineEnd) {
  const std::string subject = "2.5.4.42=GIVEN\r\n2.5.4.4=SUR\r\n2.5.4.3=A + 2.5.4.5=B";
  EXPECT_EQ(kaldoven::SubjectValue(subject, "2.5.4.4="), "SUR");
  EXPECT_EQ(kaldoven::SubjectValue(subject, "2.5.4.42="), "GIVEN");
  EXPECT_EQ(kaldoven::SubjectValue(subject, "2.5.4.3="), "A + 2.5.4.5=B");
  // The key is found in the middle of a line too, here after the " + " of a multi-valued RDN.
  EXPECT_EQ(kaldoven::SubjectValue(subject, "2.5.4.5="), "B");
  EXPECT_EQ(kaldoven::SubjectValue(subject, "2.5.4.6="), "");
  EXPECT_EQ(kaldoven::SubjectValue("", "2.5.4.6="), "");
}

}  // namespace
