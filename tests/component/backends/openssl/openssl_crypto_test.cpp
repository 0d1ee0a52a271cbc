// The OpenSSL crypto back end against the test PKI: the PKCS#12 folder store, the subject
// search, the digest, the PKCS#7 signature with keys in memory and keys that offer only raw
// mechanisms, and the list of stores the settings name.
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <algorithm>
#include <ctime>

#include "backends/crypto.h"
#include "backends/openssl/name_text.h"
#include "backends/openssl/pkcs12_folder.h"
#include "backends/openssl/pkcs7_signature.h"
#include "backends/openssl/raw_signature.h"
#include "backends/openssl/store_list.h"
#include "firma_fixture.h"
#include "messages.h"

namespace {

using namespace firma_test;
using kaldoven::openssl::ContainsIgnoringCase;
using kaldoven::openssl::EvpPkeyPtr;
using kaldoven::openssl::InMemoryKey;
using kaldoven::openssl::Pkcs12FolderStore;
using kaldoven::openssl::X509Ptr;

// Reads one PEM certificate from the test PKI folder and hands ownership to the caller through
// X509Ptr. A file that holds no PEM certificate gives an empty pointer, which shows only when a
// test asserts on the result.
X509Ptr LoadCert(const char* name) {
  BIO* bio = BIO_new_file((PkiDir() / name).c_str(), "r");
  X509Ptr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

// The counterpart of LoadCert for private keys. No password callback is passed, and OpenSSL would
// then prompt on the terminal for an encrypted key, so the .key files used here have to be stored
// unencrypted.
EvpPkeyPtr LoadKey(const char* name) {
  BIO* bio = BIO_new_file((PkiDir() / name).c_str(), "r");
  EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

// ASCII subjects only in these tests.
std::string SubjectOf(const kaldoven::openssl::StoreEntry& found) {
  // The iterator-range constructor narrows each UTF-16 unit to one char. That is exact up to
  // U+007F; an Ñ would become a lone byte that is not valid UTF-8, so non-ASCII names are compared
  // as UTF-16 instead.
  const auto text = kaldoven::openssl::SimpleNameText(X509_get_subject_name(found.certificate.get()));
  return std::string(text.begin(), text.end());
}

// The search is a substring test, so "rojo, mar" matches across the separator between two values.
// Upper and lower case lie 0x20 apart in Latin-1 (Ñ is U+00D1, ñ is U+00F1), but × (U+00D7) and ÷
// (U+00F7) lie 0x20 apart as well, so folding by offset alone would wrongly match the fifth case.
TEST(SubjectSearch, FoldsAsciiAndLatin1CaseOnly) {
  struct Case {
    std::u16string haystack, needle;
    bool found;
  } cases[] = {
      {u"ES, ROJO, MARIA, 00000000T", u"00000000t", true},
      {u"ES, ROJO, MARIA, 00000000T", u"rojo, mar", true},
      {u"PEÑA ÁLVAREZ ÉDOUARD", u"peña álva", true},
      {u"peña", u"PEÑA", true},
      {u"A×B", u"a÷b", false},  // × and ÷ are not a case pair
      {u"ROJO", u"ROJA", false},
      {u"ROJ", u"ROJO", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsIgnoringCase(c.haystack, c.needle), c.found)
        << std::string(c.needle.begin(), c.needle.end());
  }
}

TEST(SubjectSearch, SimpleNameTextIsValuesInOrder) {
  auto person = LoadCert("person.crt");
  auto entity = LoadCert("entity.crt");
  ASSERT_TRUE(person && entity);
  // The expected text holds values without their field names, joined by ", " in certificate order.
  // The entity name shows that a repeated value (ACME twice) is kept and not collapsed, which
  // matters because the subject search runs over exactly this text.
  EXPECT_EQ(kaldoven::openssl::SimpleNameText(X509_get_subject_name(person.get())),
            u"ES, ROJO, MARIA, 00000000T, ROJO MARIA");
  EXPECT_EQ(kaldoven::openssl::SimpleNameText(X509_get_subject_name(entity.get())),
            u"ES, ACME, ACME, X0000000X, ROJO, MARIA, 00000000T");

  // A multi-valued RDN joins its values with " + "; UTF-8 values come through as characters.
  X509_NAME* name = X509_NAME_new();
  // The first -1 lets OpenSSL take the length from the terminating zero, the second appends the
  // entry at the end of the name. A set of 0 starts a new RDN, while -1 adds the value to the RDN
  // before it.
  const auto add = [name](const char* field, const char* utf8, int set) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(utf8), -1,
                               -1, set);
  };
  add("C", "ES", 0);
  add("SN", "PE\u00d1A", 0);
  add("GN", "LUZ", -1);  // joins the previous RDN
  EXPECT_EQ(kaldoven::openssl::SimpleNameText(name), u"ES, PEÑA + LUZ");
  X509_NAME_free(name);
}

TEST(Sha1Hex, UppercaseHexOfTheDigest) {
  // A null pointer with length zero has to be accepted as empty input and give the digest of no
  // bytes.
  EXPECT_EQ(kaldoven::crypto::Sha1Hex(nullptr, 0), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  const std::string abc = "abc";
  EXPECT_EQ(kaldoven::crypto::Sha1Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // In pieces, as FIRMA reads a file: the same digest.
  const std::string text(100'000, 'x');
  kaldoven::crypto::Sha1Digest pieces;
  // 100,000 bytes in steps of 7,777 make twelve full pieces and a last one of 6,676, which
  // std::min keeps from reading past the end. 7,777 is 121 SHA-1 blocks of 64 bytes plus 33, so
  // the pieces cut through blocks and the digest has to carry partial blocks between calls.
  for (size_t at = 0; at < text.size(); at += 7'777) {
    pieces.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
                  std::min<size_t>(7'777, text.size() - at));
  }
  EXPECT_EQ(pieces.FinishHex(),
            kaldoven::crypto::Sha1Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

class StoreTest : public TempDirTest {};

TEST_F(StoreTest, MissingFolderOrAFileInsteadRaise104) {
  // The constructor itself raises, before any search. Nothing has created store_ at this point, so
  // the first call meets a path that does not exist; WriteFile then puts a plain file under the
  // same name for the second call.
  EXPECT_EQ(RaisedId([&] { Pkcs12FolderStore store(store_); }), kaldoven::kMsgNoStoreAccess);
  WriteFile(store_, "not a folder");
  EXPECT_EQ(RaisedId([&] { Pkcs12FolderStore store(store_); }), kaldoven::kMsgNoStoreAccess);
  EXPECT_EQ(RaisedId([&] { Pkcs12FolderStore store(""); }), kaldoven::kMsgNoStoreAccess);
}

TEST_F(StoreTest, YieldsPkcs12FilesInFileNameOrder) {
  // Each pair is the name in the store, then the PKI file it is filled from. The extension counts
  // in either case (.PFX), and the .crt file must not be listed.
  FillStore(
      {{"b.p12", "person.p12"}, {"a.PFX", "entity.p12"}, {"c.crt", "person.crt"}, {"B.p12", "revoked.p12"}});
  // A directory with a matching extension: the listing has to check that an entry is a file and
  // not go by its name alone.
  fs::create_directories(store_ / "d.p12");
  const Pkcs12FolderStore store(store_);
  std::vector<std::string> names;
  for (const auto& f : store.files()) names.push_back(f.filename().string());
  // The order is by character code, not by alphabet: B (0x42) comes before a (0x61), which comes
  // before b (0x62). Since the first match wins in a search, this order decides which certificate
  // is used.
  EXPECT_EQ(names, (std::vector<std::string>{"B.p12", "a.PFX", "b.p12"}));
}

TEST_F(StoreTest, FirstMatchInFileNameOrderSkippingFilesThatDoNotOpen) {
  FillStore({{"1-locked.p12", "locked.p12"}, {"3-person.p12", "person.p12"}, {"4-entity.p12", "entity.p12"}});
  // The name sorts between the locked file and the person, so the search must get past two
  // different kinds of unusable file before it reaches one that opens.
  WriteFile(store_ / "2-broken.p12", "not PKCS#12");
  const Pkcs12FolderStore store(store_);

  // Both person and entity hold 00000000T; the locked file (same person) cannot open without askpass.
  auto found = store.FindBySubject(u"00000000t");
  ASSERT_TRUE(found);
  EXPECT_EQ(SubjectOf(*found), "ES, ROJO, MARIA, 00000000T, ROJO MARIA");
  EXPECT_NE(found->key, nullptr);

  // Here the person opens but does not match, so the search has to go on to the fourth file. A
  // text that matches nothing gives an empty optional and raises no message.
  found = store.FindBySubject(u"acme");
  ASSERT_TRUE(found);
  EXPECT_EQ(SubjectOf(*found), "ES, ACME, ACME, X0000000X, ROJO, MARIA, 00000000T");
  EXPECT_FALSE(store.FindBySubject(u"99999999Z"));
}

TEST_F(StoreTest, AskpassGivesThePasswordOfFilesThatNeedOne) {
  struct Case {
    // The doubled backslashes put a backslash followed by a letter into this text, not a control
    // character, so the line ends are still escapes when MakeAskpass receives them.
    const char* output;
    int status;
    bool opens;
  } cases[] = {
      {"secreto\\n", 0, true},  {"secreto\\r\\nmore\\n", 0, true},  // one line is read; CR LF ends it too
      {"secreto", 0, true},                                         // no line end at all
      {"otra\\n", 0, false},                                        // wrong password: the file is skipped
      {"secreto\\n", 1, false},                                     // cancelled
  };
  // The entity does not match "ROJO MARI" (its values are separate), so a match means the locked
  // file opened; the entity opens with the empty password and never asks.
  FillStore({{"locked.p12", "locked.p12"}, {"z-entity.p12", "entity.p12"}});
  const Pkcs12FolderStore store(store_);
  // One store object serves all the cases. The wrong and the cancelled password fail although
  // earlier passes opened the same file, so neither a password nor an opened key may be carried
  // over from one search to the next.
  for (const auto& c : cases) {
    ::setenv("KALDOVEN_ASKPASS", MakeAskpass(c.output, c.status).c_str(), 1);
    // Drops the prompts recorded in the previous pass. The comparison at the end of the loop can
    // then demand exactly one prompt for this search, which also proves that the entity file did
    // not ask for a password.
    fs::remove(dir_ / "prompts");
    const auto found = store.FindBySubject(u"ROJO MARI");
    EXPECT_EQ(found.has_value(), c.opens) << c.output;
    if (found) {
      EXPECT_NE(found->key, nullptr);
    }
    EXPECT_EQ(ReadFile(dir_ / "prompts"), "Contraseña de locked.p12: \n") << c.output;
  }
}

TEST_F(StoreTest, AskpassThatCannotRunOpensNothingNeedingAPassword) {
  FillStore({{"locked.p12", "locked.p12"}});
  const Pkcs12FolderStore store(store_);
  ::setenv("KALDOVEN_ASKPASS", (dir_ / "no-such-program").c_str(), 1);
  EXPECT_FALSE(store.FindBySubject(u"00000000T"));
  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("secreto\\n").c_str(), 1);
  // The same store object succeeds once the variable names a working program. This shows that the
  // variable is read when a file needs a password and not when the store is built, and that a
  // failed attempt does not mark the file as unusable.
  EXPECT_TRUE(store.FindBySubject(u"00000000T"));
}

TEST(SignDetached, SignedDataHasExactlyTheWantedShape) {
  auto cert = LoadCert("person.crt");
  const InMemoryKey key(LoadKey("person.key"));
  ASSERT_TRUE(cert);
  // The signed content is the 40-character hex text of a SHA-1 digest, not the 20 bytes it stands
  // for; it is what Sha1Hex gives for "abc".
  const std::string content = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  // Taken before and after signing so that the signingTime attribute can be checked against a
  // range; the clock may tick over while the signature is made.
  const std::time_t before = std::time(nullptr);
  const auto der = kaldoven::openssl::BuildDetachedSignature(content, cert.get(), &key, std::time(nullptr));
  const std::time_t after = std::time(nullptr);

  const unsigned char* p = der.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(p7, nullptr);
  // d2i_PKCS7 moves p past what it has parsed, so equality with the end means that the output
  // carries no trailing bytes after the structure.
  ASSERT_EQ(p, der.data() + der.size());
  ASSERT_TRUE(PKCS7_type_is_signed(p7));
  EXPECT_TRUE(PKCS7_get_detached(p7));
  PKCS7_SIGNED* sd = p7->d.sign;
  ASSERT_EQ(sk_X509_num(sd->cert), 1);
  EXPECT_EQ(X509_cmp(sk_X509_value(sd->cert, 0), cert.get()), 0);
  EXPECT_LE(sk_X509_CRL_num(sd->crl), 0);  // -1: absent
  ASSERT_EQ(sk_X509_ALGOR_num(sd->md_algs), 1);
  EXPECT_EQ(OBJ_obj2nid(sk_X509_ALGOR_value(sd->md_algs, 0)->algorithm), NID_sha1);

  ASSERT_EQ(sk_PKCS7_SIGNER_INFO_num(sd->signer_info), 1);
  PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(sd->signer_info, 0);
  EXPECT_EQ(OBJ_obj2nid(si->digest_alg->algorithm), NID_sha1);
  // As with the CRL stack above, a count of -1 means that the field is absent, and the comparison
  // accepts that as well as an empty set.
  EXPECT_LE(sk_X509_ATTRIBUTE_num(si->unauth_attr), 0);
  std::vector<int> nids;
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(si->auth_attr); ++i) {
    nids.push_back(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(si->auth_attr, i))));
  }
  // Both lists are sorted because the position of an attribute in the set does not matter here. A
  // missing, extra or repeated attribute still makes the vectors differ.
  std::sort(nids.begin(), nids.end());
  std::vector<int> wanted{NID_pkcs9_contentType, NID_pkcs9_messageDigest, NID_pkcs9_signingTime,
                          NID_SMIMECapabilities};
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(nids, wanted);

  // signingTime is a UTCTime of now.
  const ASN1_TYPE* time = PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime);
  ASSERT_NE(time, nullptr);
  ASSERT_EQ(time->type, V_ASN1_UTCTIME);
  struct tm tm {};
  ASSERT_EQ(ASN1_TIME_to_tm(time->value.utctime, &tm), 1);
  // timegm reads the fields as UTC, which is what a UTCTime holds. mktime would apply the local
  // time zone and shift the result by hours on many machines.
  const std::time_t signedAt = timegm(&tm);
  EXPECT_GE(signedAt, before - 1);
  EXPECT_LE(signedAt, after + 1);

  // sMIMECapabilities: SEQUENCE { SEQUENCE { rc2-cbc, INTEGER 40 } }, byte for byte.
  const ASN1_TYPE* caps = PKCS7_get_signed_attribute(si, NID_SMIMECapabilities);
  ASSERT_NE(caps, nullptr);
  ASSERT_EQ(caps->type, V_ASN1_SEQUENCE);
  // For a value of type SEQUENCE, OpenSSL keeps the whole encoding in the string, with the outer
  // tag and length, so the comparison covers the complete attribute value.
  const std::vector<uint8_t> capsDer(caps->value.sequence->data,
                                     caps->value.sequence->data + caps->value.sequence->length);
  EXPECT_EQ(capsDer, (std::vector<uint8_t>{0x30, 0x0F, 0x30, 0x0D, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                           0x0D, 0x03, 0x02, 0x02, 0x01, 0x28}));

  // The signature verifies over the content and not over anything else.
  X509_STORE* trust = X509_STORE_new();
  for (const std::string& data : {content, content + "\n"}) {
    // The memory BIO reads straight from data without copying it, and reading uses it up, so each
    // pass makes its own and frees it while the string is still alive.
    BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    // PKCS7_NOVERIFY skips the chain check of the signer's certificate, which is why an empty
    // trust store is enough; the signature itself is still checked with the embedded certificate.
    // PKCS7_BINARY keeps line ends from being translated. The first pass must give 1, the second,
    // with a line feed added, 0.
    EXPECT_EQ(PKCS7_verify(p7, nullptr, trust, in, nullptr, PKCS7_NOVERIFY | PKCS7_BINARY), data == content);
    BIO_free(in);
  }
  X509_STORE_free(trust);
  PKCS7_free(p7);
  // The failed verification of the second pass leaves entries in this thread's OpenSSL error
  // queue, where later tests would find them.
  ERR_clear_error();
}

// The message is assembled by us and only the key's signature is asked of the store; the bytes
// are exactly those of OpenSSL's own signing with the key in hand.
TEST(SignDetached, SameBytesAsOpenSslSigningWithTheKeyInHand) {
  auto cert = LoadCert("person.crt");
  auto key = LoadKey("person.key");
  ASSERT_TRUE(cert && key);
  const std::string content = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  // The signing time is one of the signed attributes, so both signatures need the same fixed
  // instant. RSA with PKCS#1 v1.5 padding is deterministic, and equal input therefore gives equal
  // bytes.
  const std::time_t at = 1700000000;

  // PKCS7_PARTIAL leaves the structure open so that a signer and attributes can be added before
  // PKCS7_final. PKCS7_NOSMIMECAP suppresses OpenSSL's default capability list, which is replaced
  // below by one with a single entry.
  constexpr int flags = PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP;
  PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags);
  ASSERT_NE(p7, nullptr);
  PKCS7_SIGNER_INFO* si = PKCS7_sign_add_signer(p7, cert.get(), key.get(), EVP_sha1(), flags);
  ASSERT_NE(si, nullptr);
  // On success the attribute takes ownership of the new time value, so it is not freed here. The
  // capability stack further down is different: it is encoded into the attribute and stays ours to
  // free.
  ASSERT_EQ(PKCS7_add_signed_attribute(si, NID_pkcs9_signingTime, V_ASN1_UTCTIME,
                                       ASN1_UTCTIME_adj(nullptr, at, 0, 0)),
            1);
  STACK_OF(X509_ALGOR)* caps = sk_X509_ALGOR_new_null();
  ASSERT_EQ(PKCS7_simple_smimecap(caps, NID_rc2_cbc, 40), 1);
  ASSERT_EQ(PKCS7_add_attrib_smimecap(si, caps), 1);
  sk_X509_ALGOR_pop_free(caps, X509_ALGOR_free);
  BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // PKCS7_final digests the content, adds the messageDigest attribute and signs the attributes, so
  // everything that has to be covered by the signature must be in place before this call.
  ASSERT_EQ(PKCS7_final(p7, in, flags), 1);
  BIO_free(in);
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7, &der);
  ASSERT_GT(length, 0);
  const std::vector<uint8_t> reference(der, der + length);
  OPENSSL_free(der);
  PKCS7_free(p7);

  // The key is moved only now because the reference signature above used it through key.get();
  // after this line key is empty.
  const InMemoryKey inMemory(std::move(key));
  EXPECT_EQ(kaldoven::openssl::BuildDetachedSignature(content, cert.get(), &inMemory, at), reference);
}

TEST(SignDetached, MissingOrForeignKeyRaises107) {
  auto cert = LoadCert("person.crt");
  const InMemoryKey otherKey(LoadKey("entity.key"));
  // Runs one signing attempt and returns the id of the message raised. The three calls vary one
  // thing at a time: no key, no certificate, and a key that belongs to a different certificate.
  const auto sign = [](X509* c, const kaldoven::openssl::PrivateKey* k) {
    return RaisedId([&] { kaldoven::openssl::BuildDetachedSignature("X", c, k, std::time(nullptr)); });
  };
  EXPECT_EQ(sign(cert.get(), nullptr), kaldoven::kMsgSigningFailed);
  EXPECT_EQ(sign(nullptr, &otherKey), kaldoven::kMsgSigningFailed);
  EXPECT_EQ(sign(cert.get(), &otherKey), kaldoven::kMsgSigningFailed);
}

// A key that, like a token, offers only the raw mechanisms: RSA PKCS#1 v1.5 over what it is given,
// ECDSA returning r and s side by side.
class RawKey final : public kaldoven::openssl::PrivateKey {
 public:
  // The key is borrowed, not owned, so whoever creates a RawKey has to keep the EVP_PKEY alive for
  // as long as the object is used.
  RawKey(EVP_PKEY* key, kaldoven::openssl::RawKeyType type) : key_(key), type_(type) {}
  std::optional<std::vector<uint8_t>> SignSha1(std::span<const uint8_t> data) const override {
    const auto input = kaldoven::openssl::RawSigningInput(type_, data);
    if (!input) return std::nullopt;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    size_t size = 0;
    EVP_PKEY_sign_init(ctx);
    // With a null output this call only reports the largest possible size; the second call signs
    // and sets the real size. A DER-encoded ECDSA signature varies in length, hence the resize
    // afterwards. No digest is set on the context, so the input is signed as given and
    // RawSigningInput must already have prepared it.
    EVP_PKEY_sign(ctx, nullptr, &size, input->data(), input->size());
    std::vector<uint8_t> value(size);
    EVP_PKEY_sign(ctx, value.data(), &size, input->data(), input->size());
    EVP_PKEY_CTX_free(ctx);
    value.resize(size);
    // OpenSSL gives an ECDSA signature as DER. Taking it apart into plain r and s imitates a token
    // and leaves SignatureValue the real work of encoding it again.
    if (type_ == kaldoven::openssl::RawKeyType::kEcdsa) value = RawFromDer(value);
    return kaldoven::openssl::SignatureValue(type_, std::move(value));
  }

 private:
  std::vector<uint8_t> RawFromDer(const std::vector<uint8_t>& der) const {
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    // Bytes per number, rounded up: for P-256 that is (256 + 7) / 8 = 32, so raw has 64 bytes.
    // BN_bn2binpad fills with leading zeros, which keeps s at offset 32 even when r happens to
    // need only 31 bytes.
    const int half = (EVP_PKEY_get_bits(key_) + 7) / 8;
    std::vector<uint8_t> raw(2 * half);
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), half);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + half, half);
    ECDSA_SIG_free(sig);
    return raw;
  }

  EVP_PKEY* key_;
  kaldoven::openssl::RawKeyType type_;
};

TEST(SignDetached, RawMechanismsGiveVerifyingSignaturesForRsaAndEcdsa) {
  using kaldoven::openssl::RawKeyType;
  auto rsaCert = LoadCert("person.crt");
  auto rsaKey = LoadKey("person.key");
  // An ECDSA P-256 key and a certificate of its own for it.
  EvpPkeyPtr ecKey(EVP_EC_gen("P-256"));
  X509Ptr ecCert(X509_new());
  ASSERT_TRUE(rsaCert && rsaKey && ecKey && ecCert);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(ecCert.get()), "serialNumber", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("44444444A"), -1, -1, 0);
  // Makes the certificate its own issuer. The subject has to be filled first, because the name is
  // copied as it stands at this moment.
  X509_set_issuer_name(ecCert.get(), X509_get_subject_name(ecCert.get()));
  X509_gmtime_adj(X509_getm_notBefore(ecCert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(ecCert.get()), 3600);
  X509_set_pubkey(ecCert.get(), ecKey.get());
  // Signing comes last because the signature covers the names, dates and public key set above.
  // X509_sign returns the length of the signature, so success is any value above zero.
  ASSERT_GT(X509_sign(ecCert.get(), ecKey.get(), EVP_sha256()), 0);

  const std::string content = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
  const struct {
    X509* cert;
    EVP_PKEY* key;
    RawKeyType type;
  } cases[] = {{rsaCert.get(), rsaKey.get(), RawKeyType::kRsa},
               {ecCert.get(), ecKey.get(), RawKeyType::kEcdsa}};
  for (const auto& c : cases) {
    const RawKey key(c.key, c.type);
    const auto der = kaldoven::openssl::BuildDetachedSignature(content, c.cert, &key, std::time(nullptr));
    const unsigned char* p = der.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(p7, nullptr);
    X509_STORE* trust = X509_STORE_new();
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    // A result of 1 needs both halves of the raw path to be right: the input prepared for the
    // mechanism and the value rebuilt from what it returned.
    EXPECT_EQ(PKCS7_verify(p7, nullptr, trust, in, nullptr, PKCS7_NOVERIFY | PKCS7_BINARY), 1);
    BIO_free(in);
    X509_STORE_free(trust);
    PKCS7_free(p7);
  }
  // A key that signs for another certificate is refused.
  const RawKey wrong(ecKey.get(), RawKeyType::kEcdsa);
  EXPECT_EQ(RaisedId([&] {
              kaldoven::openssl::BuildDetachedSignature(content, rsaCert.get(), &wrong, std::time(nullptr));
            }),
            kaldoven::kMsgSigningFailed);
  // What a token returns that cannot be an ECDSA value gives no signature.
  EXPECT_FALSE(kaldoven::openssl::SignatureValue(RawKeyType::kEcdsa, {1, 2, 3}));
  ERR_clear_error();
}

// HOME and XDG_DATA_HOME changed by a test and given back after it.
class StoreListTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      // The value is copied into a string because a later setenv may invalidate the pointer from
      // getenv. A variable that is not set gets no entry, which is why TearDown unsets
      // XDG_DATA_HOME before it restores what was saved.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    TempDirTest::TearDown();
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(StoreListTest, EnvironmentReplacesTheFileAndAbsentDefaultsAreLeftOut) {
  using kaldoven::openssl::LoadStoreLocations;
  using kaldoven::openssl::StoreLocation;
  using Kind = StoreLocation::Kind;
  const fs::path home = dir_ / "home";
  const fs::path ini = dir_ / "kaldoven" / "kaldoven.ini";
  // Whether the p11-kit proxy is installed depends on the machine running the test, so the
  // expected list is extended at run time instead of being fixed in the table.
  const bool proxy = fs::exists(P11_KIT_PROXY);
  const StoreLocation folder{Kind::kPkcs12Folder, store_.string()};
  const StoreLocation homeDb{Kind::kNssDatabase, "sql:" + (home / ".pki/nssdb").string()};
  const StoreLocation proxyModule{Kind::kPkcs11Module, P11_KIT_PROXY};
  const auto nss = [](const char* db) { return StoreLocation{Kind::kNssDatabase, db}; };
  const auto module = [](const char* m) { return StoreLocation{Kind::kPkcs11Module, m}; };

  const char* unset = nullptr;
  struct Case {
    // Null means that the variable is unset, and the setting then comes from the ini file or the
    // default. An empty string is a setting of its own: in the fifth case it hides the module
    // named in the ini file and leaves no module at all.
    const char* nssEnv;
    const char* moduleEnv;
    std::string iniText;
    bool homeDatabase;
    // Order counts: the folder, then databases, then modules. " /a ; sql:/b;;dbm:/c;rel" is split
    // at the semicolons, trimmed and stripped of its empty piece, and an entry without a type gets
    // "sql:", which gives sql:/a, sql:/b, dbm:/c and sql:rel.
    std::vector<StoreLocation> expected;
  } cases[] = {
      {unset, unset, "", false, {folder}},  // + the proxy when installed
      {unset, unset, "", true, {folder, homeDb}},
      {" /a ; sql:/b;;dbm:/c;rel",
       "m1.so; /x/m2.so ",
       "",
       true,
       {folder, nss("sql:/a"), nss("sql:/b"), nss("dbm:/c"), nss("sql:rel"), module("m1.so"),
        module("/x/m2.so")}},
      {unset,
       unset,
       "[FIRMA]\nNSSDB=/f1;/f2\nPKCS11=opensc-pkcs11.so\n",
       true,
       {folder, nss("sql:/f1"), nss("sql:/f2"), module("opensc-pkcs11.so")}},
      {"/e", "", "[FIRMA]\nNSSDB=/f1\nPKCS11=opensc-pkcs11.so\n", true, {folder, nss("sql:/e")}},
      {unset, unset, "[FIRMA]\nNSSDB=\nPKCS11=\n", true, {folder}},
  };
  for (const auto& c : cases) {
    // Rebuilt in each pass so that a database folder from one case does not count as the default
    // in the next.
    fs::remove_all(home);
    fs::create_directories(c.homeDatabase ? home / ".pki/nssdb" : home);
    ::setenv("HOME", home.c_str(), 1);
    fs::create_directories(ini.parent_path());
    WriteFile(ini, c.iniText);
    for (const auto& [variable, value] :
         {std::pair{"KALDOVEN_NSS_DB", c.nssEnv}, {"KALDOVEN_PKCS11_MODULE", c.moduleEnv}}) {
      if (value == nullptr) {
        ::unsetenv(variable);
      } else {
        ::setenv(variable, value, 1);
      }
    }
    auto expected = c.expected;
    // The proxy is the default module, expected only when neither the variable nor the ini file
    // says anything. The last case has an empty PKCS11 entry, and that already counts as a
    // setting.
    if (proxy && c.moduleEnv == nullptr && c.iniText.empty()) expected.push_back(proxyModule);
    EXPECT_EQ(LoadStoreLocations(), expected) << c.iniText << (c.nssEnv ? c.nssEnv : "-");
  }

  // The folder at its default is listed only when it exists.
  ::unsetenv("KALDOVEN_CERT_STORE");
  ::setenv("KALDOVEN_NSS_DB", "", 1);
  ::setenv("KALDOVEN_PKCS11_MODULE", "", 1);
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  // The two empty variables switch off the databases and modules, so the folder is the one store
  // that could still appear, and its default path under XDG_DATA_HOME has not been created yet.
  EXPECT_TRUE(LoadStoreLocations().empty());
  fs::create_directories(dir_ / "data/kaldoven/store/MY");
  EXPECT_EQ(LoadStoreLocations(),
            (std::vector<StoreLocation>{{Kind::kPkcs12Folder, (dir_ / "data/kaldoven/store/MY").string()}}));
}

}  // namespace
