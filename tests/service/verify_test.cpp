// verifyd's checking logic without HTTP: body decoding, the verdict codes and their wording.
#include <gtest/gtest.h>
#include <openssl/pkcs7.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/codecs.h"
#include "test_support.h"
#include "verify.h"

namespace fs = std::filesystem;
using testing_support::SignDocument;
using testing_support::TestPki;

namespace {

std::string Pki(const std::string& name) {
  return (TestPki() / name).string();
}

// A request body as the component sends it: the whole text form-encoded.
std::string Body(std::string_view document, std::string_view signature) {
  // The separators are escaped along with the values, so TXT=QQ== travels as TXT%3DQQ%3D%3D and
  // the checker must decode the whole body before it can split it into fields.
  return platform::text::FormUrlEncode(
      "HID=ZUBRINOC&NIE=&NIR=&TXT=" + platform::text::Base64Encode(document) +
      "&FIR=" + platform::text::Base64Encode(signature) + "&FIN=F");
}

// The same signature with its certificates removed.
std::string WithoutCertificates(const std::string& der) {
  // d2i_PKCS7 moves the pointer it is given past what it read, hence a separate variable instead
  // of the string's own data pointer.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
  // This frees the stack and each certificate in it. The field must then be cleared, or PKCS7_free
  // below would free them again; left null, the optional certificates are omitted from the
  // encoding. The signature value itself does not cover them, so it stays as it was.
  sk_X509_pop_free(p7->d.sign->cert, X509_free);
  p7->d.sign->cert = nullptr;
  unsigned char* out = nullptr;
  // With `out` null, i2d_PKCS7 allocates the buffer, which the caller releases with OPENSSL_free.
  // DER can hold zero bytes, so the string is built from the returned length.
  const int n = i2d_PKCS7(p7, &out);
  std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  PKCS7_free(p7);
  return result;
}

TEST(VerifydFormTest, DecodesTheWholeBodyAndSplitsFields) {
  EXPECT_EQ(verifyd::FormDecode("HID%3DZUBRINOC%26TXT%3Da%2Bb%2F%3D%3D%26FIN%3DF"),
            "HID=ZUBRINOC&TXT=a+b/==&FIN=F");
  // A plus becomes a space and hex digits may be lower case, so %e9 gives the byte 0xE9. A percent
  // sign without two hex digits after it, as in %zz or the final %4, is kept as it stands.
  EXPECT_EQ(verifyd::FormDecode("a+b%e9%zz%4"), "a b\xE9%zz%4");
  const std::string decoded = "HID=ZUBRINOC&NIE=&TXT=QQ==&FIR=Qg==&TXT=other";
  // TXT appears twice and the first one wins. The value keeps its own equals signs: only the first
  // one after the name separates.
  EXPECT_EQ(verifyd::FieldValue(decoded, "TXT"), "QQ==");
  // A field that is present but empty gives an empty string, unlike the absent NIR below, which
  // gives std::nullopt.
  EXPECT_EQ(verifyd::FieldValue(decoded, "NIE"), "");
  EXPECT_EQ(verifyd::FieldValue(decoded, "FIR"), "Qg==");
  EXPECT_EQ(verifyd::FieldValue(decoded, "NIR"), std::nullopt);
  // The name must match whole: neither the shorter TX nor the XTXT that ends in it counts as TXT.
  EXPECT_EQ(verifyd::FieldValue("TX=1&XTXT=2", "TXT"), std::nullopt);
}

TEST(VerifydCheckTest, CodesForEachKindOfRequest) {
  const auto trust = verifyd::TrustStore::Load({Pki("ca.crt")}, {Pki("ca.crl")});
  const std::string doc = "%PDF-1.4 factura de prueba\n";
  const std::string good = SignDocument(doc, "person");
  struct Case {
    std::string label, body;
    int code;
  };
  // One fault per case, so that each code has a single cause. The junk body gives its length, 10,
  // because it begins with a zero byte: built from the bare literal it would be empty and only
  // repeat the case before it.
  const std::vector<Case> cases = {
      {"person", Body(doc, good), verifyd::kOk},
      {"entity", Body(doc, SignDocument(doc, "entity")), verifyd::kOk},
      {"other document", Body(doc + "x", good), verifyd::kSignatureInvalid},
      {"signed over another text", Body(doc, SignDocument("otro", "person")), verifyd::kSignatureInvalid},
      {"expired", Body(doc, SignDocument(doc, "expired")), verifyd::kExpired},
      {"revoked", Body(doc, SignDocument(doc, "revoked")), verifyd::kRevoked},
      {"untrusted", Body(doc, SignDocument(doc, "untrusted")), verifyd::kSignerNotValid},
      {"server certificate is no signer", Body(doc, SignDocument(doc, "server")), verifyd::kSignerNotValid},
      {"no certificate inside", Body(doc, WithoutCertificates(good)), verifyd::kMalformed},
      {"not PKCS#7", Body(doc, "no es una firma"), verifyd::kMalformed},
      {"empty signature", Body(doc, ""), verifyd::kMalformed},
      {"truncated signature", Body(doc, good.substr(0, good.size() / 2)), verifyd::kMalformed},
      {"no FIR", platform::text::FormUrlEncode("HID=ZUBRINOC&TXT=QQ==&FIN=F"), verifyd::kMalformed},
      {"no TXT", platform::text::FormUrlEncode("HID=ZUBRINOC&FIR=QQ==&FIN=F"), verifyd::kMalformed},
      {"empty body", "", verifyd::kMalformed},
      {"binary junk", std::string("\0\xff%%\x80&=&==", 10), verifyd::kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(verifyd::CheckRequest(c.body, trust).code, c.code);
  }
  // For a person the signer is name and NIF; for an entity, below, its own name and CIF come first
  // and the person follows.
  EXPECT_EQ(verifyd::CheckRequest(Body(doc, good), trust).signer, "NOMBRE ROJO MARIA - NIF 00000000T");
  EXPECT_EQ(verifyd::CheckRequest(Body(doc, SignDocument(doc, "entity")), trust).signer,
            "ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T");
  // A body whose separators were left unencoded (an ordinary form) is read the same.
  const std::string plainSeparators =
      "HID=ZUBRINOC&TXT=" + platform::text::FormUrlEncode(platform::text::Base64Encode(doc)) +
      "&FIR=" + platform::text::FormUrlEncode(platform::text::Base64Encode(good));
  // Decoding leaves bare separators alone and restores the escaped values, and Base64 has no
  // ampersand, so splitting after decoding still finds the right fields.
  EXPECT_EQ(verifyd::CheckRequest(plainSeparators, trust).code, verifyd::kOk);
}

TEST(VerifydCheckTest, CrlsDecideRevocationAndFailClosedForUncoveredIssuers) {
  const std::string doc = "documento";
  // Without CRLs nothing is known to be revoked.
  const auto noCrl = verifyd::TrustStore::Load({Pki("ca.crt")}, {});
  // The same certificate gives kRevoked in the test above, where the CRL is loaded.
  EXPECT_EQ(verifyd::CheckRequest(Body(doc, SignDocument(doc, "revoked")), noCrl).code, verifyd::kOk);
  // With CRLs, a trusted issuer that has none cannot vouch for its certificates.
  const auto partial = verifyd::TrustStore::Load({Pki("ca.crt"), Pki("untrusted-ca.crt")}, {Pki("ca.crl")});
  // The untrusted CA is an anchor in this store, so the refusal comes from its missing CRL and not
  // from an unknown issuer.
  EXPECT_EQ(verifyd::CheckRequest(Body(doc, SignDocument(doc, "untrusted")), partial).code,
            verifyd::kSignerNotValid);
  // The gap affects only that issuer: certificates from the CA whose CRL was loaded still pass.
  EXPECT_EQ(verifyd::CheckRequest(Body(doc, SignDocument(doc, "person")), partial).code, verifyd::kOk);
}

// Inside a folder, a file that is no certificate is passed over; the same file named directly is
// an error. Load also throws when it would end up with no certificate, so a store without anchors
// is never returned here.
TEST(VerifydTrustStoreTest, LoadsFilesAndFoldersAndRefusesNothing) {
  testing_support::TempDir tmp;
  fs::create_directory(tmp / "anchors");
  fs::copy_file(TestPki() / "ca.crt", tmp / "anchors" / "ca.pem");
  testing_support::WriteFile(tmp / "anchors" / "README", "not a certificate");
  const auto store = verifyd::TrustStore::Load({(tmp / "anchors").string()}, {});
  EXPECT_FALSE(store.checksCrls());
  EXPECT_EQ(verifyd::CheckRequest(Body("d", SignDocument("d", "person")), store).code, verifyd::kOk);

  EXPECT_THROW(verifyd::TrustStore::Load({}, {}), std::runtime_error);
  EXPECT_THROW(verifyd::TrustStore::Load({(tmp / "missing.pem").string()}, {}), std::runtime_error);
  EXPECT_THROW(verifyd::TrustStore::Load({(tmp / "anchors" / "README").string()}, {}), std::runtime_error);
  fs::create_directory(tmp / "empty");
  // An existing folder with nothing in it is refused just like a missing file.
  EXPECT_THROW(verifyd::TrustStore::Load({(tmp / "empty").string()}, {}), std::runtime_error);
}

TEST(VerifydAnswerTest, WindowsTextEndedByCrLf) {
  EXPECT_EQ(verifyd::AnswerText({verifyd::kOk, "NOMBRE MU\xD1OZ A - NIF 1"}),
            "00 NOMBRE MU\xD1OZ A - NIF 1\r\n");
  EXPECT_EQ(verifyd::AnswerText({verifyd::kExpired, {}}),
            "13 Firma err\xF3nea, debido a que el certificado est\xE1 caducado.\r\n");
  // The literal is split because c is a hex digit: written together, the escape would run on as
  // \xE9c and no longer be one byte.
  EXPECT_EQ(verifyd::AnswerText({verifyd::kInternal, {}}),
            "99 Error t\xE9"
            "cnico.\r\n");
  // Only the start is fixed for these codes: two digits and a space, as in "14 ".
  for (const int code : {12, 14, 15, 16}) {
    EXPECT_EQ(verifyd::AnswerText({code, {}}).substr(0, 3), std::to_string(code) + " ");
  }
}

}  // namespace
