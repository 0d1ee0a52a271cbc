// The personal store, the subject search and the signing steps, against the test PKI.
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <ctime>
#include <functional>

#include "cert_store.h"
#include "component_settings.h"
#include "firma_support.h"
#include "messages.h"
#include "signing.h"
#include "store_search.h"

namespace {

using namespace firma_test;
using kaldoven::ContainsIgnoringCase;
using kaldoven::MessageError;

// The message a step raised, or 0.
int RaisedId(const std::function<void()>& step) {
  // An exception of another type is not caught here and fails the calling test, so a 0 means the
  // step ran to its end.
  try {
    step();
  } catch (const MessageError& e) {
    return e.id();
  }
  return 0;
}

// The result is null when the PEM does not parse, so callers assert on it before use. The
// certificate does not depend on the BIO, which can be freed before the return.
kaldoven::X509Ptr LoadCert(const char* name) {
  BIO* bio = BIO_new_file((PkiDir() / name).c_str(), "r");
  kaldoven::X509Ptr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

// No passphrase callback is given, so an encrypted key file would make OpenSSL ask on the terminal
// and hang an unattended run; the key files must be unencrypted.
kaldoven::EvpPkeyPtr LoadKey(const char* name) {
  BIO* bio = BIO_new_file((PkiDir() / name).c_str(), "r");
  kaldoven::EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

// ASCII subjects only in these tests.
std::string SubjectOf(const kaldoven::FoundCertificate& found) {
  // The text is UTF-16 and each unit is cut down to one char, which keeps ASCII intact but would
  // garble a letter such as Ñ.
  const auto text = kaldoven::SimpleNameText(X509_get_subject_name(found.certificate.get()));
  return std::string(text.begin(), text.end());
}

TEST(SubjectSearch, FoldsAsciiAndLatin1CaseOnly) {
  // × is U+00D7 and ÷ is U+00F7, 0x20 apart just like Á and á, so a fold that adds 0x20 to the
  // whole Latin-1 capital range would wrongly match that row. The last row has a needle longer
  // than the haystack, which must give false.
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
  // The text holds the values without their field names, joined by ", ". "ROJO MARIA" with a plain
  // space occurs in the person's last value but nowhere in the entity's text; the askpass test
  // relies on that difference.
  EXPECT_EQ(kaldoven::SimpleNameText(X509_get_subject_name(person.get())),
            u"ES, ROJO, MARIA, 00000000T, ROJO MARIA");
  EXPECT_EQ(kaldoven::SimpleNameText(X509_get_subject_name(entity.get())),
            u"ES, ACME, ACME, X0000000X, ROJO, MARIA, 00000000T");

  // A multi-valued RDN joins its values with " + "; UTF-8 values come through as characters.
  X509_NAME* name = X509_NAME_new();
  // Position -1 appends the entry. A set of 0 starts a new RDN, while -1 puts the entry into the
  // RDN before it, and the length -1 means the text ends at its null byte.
  const auto add = [name](const char* field, const char* utf8, int set) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(utf8), -1,
                               -1, set);
  };
  add("C", "ES", 0);
  add("SN", "PE\u00d1A", 0);
  add("GN", "LUZ", -1);  // joins the previous RDN
  EXPECT_EQ(kaldoven::SimpleNameText(name), u"ES, PEÑA + LUZ");
  X509_NAME_free(name);
}

TEST(Sha1Hex, UppercaseHexOfTheDigest) {
  // A null pointer with length 0 must be accepted and give the digest of empty input.
  EXPECT_EQ(kaldoven::Sha1Hex(nullptr, 0), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  const std::string abc = "abc";
  EXPECT_EQ(kaldoven::Sha1Hex(reinterpret_cast<const uint8_t*>(abc.data()), abc.size()),
            "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

class ReadWholeFileTest : public TempDirTest {};

TEST_F(ReadWholeFileTest, UnreadablePathsRaise103) {
  // The folder is the least obvious of the three: Linux lets a directory be opened for reading and
  // fails only at the read, so checking the open alone would miss it.
  for (const std::string& path : {std::string(), (dir_ / "missing").string(), dir_.string()}) {
    EXPECT_EQ(RaisedId([&] { kaldoven::ReadWholeFile(path); }), kaldoven::kMsgCannotReadSource) << path;
  }
}

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string bytes(300000, '\0');
  // i * 7 repeats every 256 bytes, so i >> 9 shifts the pattern by one every 512: bytes 0 and 256
  // are both 0, byte 512 is 1. A lost, repeated or swapped block in a chunked read therefore
  // shows, as the whole pattern repeats only after 131072 bytes.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + (i >> 9));
  WriteFile(dir_ / "big.bin", bytes);
  WriteFile(dir_ / "empty", "");
  for (const auto& [name, expected] : {std::pair{"big.bin", bytes}, std::pair{"empty", std::string()}}) {
    const auto file = kaldoven::ReadWholeFile((dir_ / name).string());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data.get()), file.size), expected) << name;
  }
  // A file whose size the system does not know beforehand is read to its end as well.
  const auto status = kaldoven::ReadWholeFile("/proc/self/status");
  const std::string text(reinterpret_cast<const char*>(status.data.get()), status.size);
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_NE(text.find("Pid:"), std::string::npos);
}

class StoreTest : public TempDirTest {};

TEST_F(StoreTest, MissingFolderOrAFileInsteadDoNotOpen) {
  EXPECT_THROW(kaldoven::PersonalStore store(store_), kaldoven::StoreFailure);
  // The same path now exists but is a regular file, so a check for mere existence would not be
  // enough to pass.
  WriteFile(store_, "not a folder");
  EXPECT_THROW(kaldoven::PersonalStore store(store_), kaldoven::StoreFailure);
  // An empty path must fail too, and not be taken as the current folder.
  EXPECT_THROW(kaldoven::PersonalStore store(""), kaldoven::StoreFailure);
}

TEST_F(StoreTest, YieldsPkcs12FilesInFileNameOrder) {
  // The extension counts in either case (.PFX), while c.crt is left out although it holds a
  // certificate.
  FillStore(
      {{"b.p12", "person.p12"}, {"a.PFX", "entity.p12"}, {"c.crt", "person.crt"}, {"B.p12", "revoked.p12"}});
  // A folder with a matching name must not be listed as a file.
  fs::create_directories(store_ / "d.p12");
  const kaldoven::PersonalStore store(store_);
  std::vector<std::string> names;
  for (const auto& f : store.files()) names.push_back(f.filename().string());
  // Names sort by byte value, so "B" (0x42) comes before "a" (0x61) and "b" (0x62). A sort that
  // ignores case would put a.PFX first and change which certificate wins a search with several
  // matches.
  EXPECT_EQ(names, (std::vector<std::string>{"B.p12", "a.PFX", "b.p12"}));
}

TEST_F(StoreTest, FirstMatchInFileNameOrderSkippingFilesThatDoNotOpen) {
  // The number prefixes fix the search order: locked, broken, person, entity. The first two must
  // be passed over without ending the search.
  FillStore({{"1-locked.p12", "locked.p12"}, {"3-person.p12", "person.p12"}, {"4-entity.p12", "entity.p12"}});
  WriteFile(store_ / "2-broken.p12", "not PKCS#12");
  kaldoven::PersonalStore store(store_);

  // Both person and entity hold 00000000T; the locked file (same person) cannot open without askpass.
  auto found = kaldoven::FindInStore(store, u"00000000t");
  ASSERT_TRUE(found);
  EXPECT_EQ(SubjectOf(*found), "ES, ROJO, MARIA, 00000000T, ROJO MARIA");
  EXPECT_NE(found->key, nullptr);

  // A second search on the same store starts again from the first file, so an earlier match does
  // not hide later ones.
  found = kaldoven::FindInStore(store, u"acme");
  ASSERT_TRUE(found);
  EXPECT_EQ(SubjectOf(*found), "ES, ACME, ACME, X0000000X, ROJO, MARIA, 00000000T");
  EXPECT_FALSE(kaldoven::FindInStore(store, u"99999999Z"));
}

TEST_F(StoreTest, AskpassGivesThePasswordOfFilesThatNeedOne) {
  // `output` goes into the script as a printf format, so "\\n" here reaches the shell as \n and
  // printf turns it into a line end.
  struct Case {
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
  // One store serves all the cases, so a password or a failure remembered from one search would
  // spoil the next case.
  kaldoven::PersonalStore store(store_);
  for (const auto& c : cases) {
    ::setenv("KALDOVEN_ASKPASS", MakeAskpass(c.output, c.status).c_str(), 1);
    // The script appends to this file, so the prompts of the case before must go first. In the
    // first round there is nothing to remove, which fs::remove accepts without an error.
    fs::remove(dir_ / "prompts");
    // When the locked file stays shut the search goes on to the entity, whose "ROJO, MARIA" has a
    // comma where the needle has a space, so the result is empty.
    const auto found = kaldoven::FindInStore(store, u"ROJO MARI");
    EXPECT_EQ(found.has_value(), c.opens) << c.output;
    if (found) {
      EXPECT_NE(found->key, nullptr);
    }
    // Exactly one prompt is expected in every case: a wrong password is not asked for again, a
    // cancel is not repeated, and each new search asks afresh.
    EXPECT_EQ(ReadFile(dir_ / "prompts"), "Contraseña de locked.p12: \n") << c.output;
  }
}

TEST_F(StoreTest, AskpassThatCannotRunOpensNothingNeedingAPassword) {
  FillStore({{"locked.p12", "locked.p12"}});
  kaldoven::PersonalStore store(store_);
  ::setenv("KALDOVEN_ASKPASS", (dir_ / "no-such-program").c_str(), 1);
  // A program that cannot be started counts like a file that does not open: the search ends empty
  // and does not throw.
  EXPECT_FALSE(kaldoven::FindInStore(store, u"00000000T"));
  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("secreto\\n").c_str(), 1);
  // The same store object now finds the certificate, so the askpass setting must be read at search
  // time and the earlier failure must not be kept.
  EXPECT_TRUE(kaldoven::FindInStore(store, u"00000000T"));
}

TEST_F(StoreTest, ChecksInOrderStoreThenLengthThenMatch) {
  // The wanted length is nine characters, counting spaces: "rojo mari" passes. The 8 and 10
  // character rows are parts of the subject text, so only the length check can reject them, and
  // the first row breaks two rules at once to show which is reported.
  struct Case {
    bool storeExists;
    std::u16string certificado;
    int raised;
  } cases[] = {
      {false, u"00000000", kaldoven::kMsgNoStoreAccess},  // the store is looked at before the length
      {false, u"00000000T", kaldoven::kMsgNoStoreAccess},
      {true, u"0000000T", kaldoven::kMsgCertificateNotFound},    // 8 characters, contained
      {true, u"00000000T,", kaldoven::kMsgCertificateNotFound},  // 10 characters, contained
      {true, u"", kaldoven::kMsgCertificateNotFound},
      {true, u"99999999Z", kaldoven::kMsgCertificateNotFound},
      {true, u"00000000t", 0},
      {true, u"rojo mari", 0},
  };
  for (const auto& c : cases) {
    if (c.storeExists) {
      FillStore({{"person.p12", "person.p12"}});
    } else {
      fs::remove_all(store_);
    }
    EXPECT_EQ(RaisedId([&] { kaldoven::FindSigningCertificate(c.certificado); }), c.raised)
        << std::string(c.certificado.begin(), c.certificado.end());
    // FillStore copies without overwriting and would throw on a person.p12 left by the case
    // before, so each case has to end with no store.
    fs::remove_all(store_);
  }
}

TEST(SignDetached, SignedDataHasExactlyTheWantedShape) {
  auto cert = LoadCert("person.crt");
  auto key = LoadKey("person.key");
  ASSERT_TRUE(cert && key);
  // What gets signed is the 40-character hex text of a SHA-1 digest, not the digest's 20 bytes.
  const std::string content = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  // The times before and after signing bracket the signingTime that is checked further down.
  const std::time_t before = std::time(nullptr);
  const auto der = kaldoven::SignDetached(content, cert.get(), key.get());
  const std::time_t after = std::time(nullptr);

  const unsigned char* p = der.data();
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_NE(p7, nullptr);
  // d2i_PKCS7 moves p past what it parsed, so equality here proves there are no stray bytes after
  // the message.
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
  EXPECT_LE(sk_X509_ATTRIBUTE_num(si->unauth_attr), 0);
  std::vector<int> nids;
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(si->auth_attr); ++i) {
    nids.push_back(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(si->auth_attr, i))));
  }
  // Both lists are sorted because the order of the attributes is not under test. Comparing whole
  // lists still catches a missing, extra or repeated attribute.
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
  // The parsed time is UTC, so timegm is needed; mktime would shift it by the local time zone.
  const std::time_t signedAt = timegm(&tm);
  EXPECT_GE(signedAt, before - 1);
  EXPECT_LE(signedAt, after + 1);

  // sMIMECapabilities: SEQUENCE { SEQUENCE { rc2-cbc, INTEGER 40 } }, byte for byte.
  const ASN1_TYPE* caps = PKCS7_get_signed_attribute(si, NID_SMIMECapabilities);
  ASSERT_NE(caps, nullptr);
  ASSERT_EQ(caps->type, V_ASN1_SEQUENCE);
  // For a SEQUENCE value OpenSSL keeps the complete encoding, outer tag and length included, so
  // the comparison covers the whole attribute value.
  const std::vector<uint8_t> capsDer(caps->value.sequence->data,
                                     caps->value.sequence->data + caps->value.sequence->length);
  EXPECT_EQ(capsDer, (std::vector<uint8_t>{0x30, 0x0F, 0x30, 0x0D, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                           0x0D, 0x03, 0x02, 0x02, 0x01, 0x28}));

  // The signature verifies over the content and not over anything else.
  X509_STORE* trust = X509_STORE_new();
  for (const std::string& data : {content, content + "\n"}) {
    BIO* in = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    // The comparison on the right is 1 for the signed text and 0 for the text with one newline
    // added, the same values PKCS7_verify returns for success and failure. PKCS7_BINARY keeps line
    // ends from being converted before hashing.
    EXPECT_EQ(PKCS7_verify(p7, nullptr, trust, in, nullptr, PKCS7_NOVERIFY | PKCS7_BINARY), data == content);
    BIO_free(in);
  }
  X509_STORE_free(trust);
  PKCS7_free(p7);
  // The verification that is meant to fail leaves entries in OpenSSL's error queue for this
  // thread, which later tests should not find.
  ERR_clear_error();
}

TEST(SignDetached, MissingOrForeignKeyRaises107) {
  auto cert = LoadCert("person.crt");
  auto otherKey = LoadKey("entity.key");
  EXPECT_EQ(RaisedId([&] { kaldoven::SignDetached("X", cert.get(), nullptr); }), kaldoven::kMsgSigningFailed);
  EXPECT_EQ(RaisedId([&] { kaldoven::SignDetached("X", nullptr, otherKey.get()); }),
            kaldoven::kMsgSigningFailed);
  // Both arguments are valid here but do not belong together, so null checks are not enough: the
  // key has to be compared with the certificate.
  EXPECT_EQ(RaisedId([&] { kaldoven::SignDetached("X", cert.get(), otherKey.get()); }),
            kaldoven::kMsgSigningFailed);
}

// What OpenSSL's own PKCS#7 signing makes of the same choices (the way FIRMA signed before the key
// operation was set apart), to hold the message built here to it byte for byte.
std::vector<uint8_t> OpensslSignDetached(const std::string& content, X509* cert, EVP_PKEY* key) {
  // PKCS7_PARTIAL holds back the final step so that attributes can still be added to the signer.
  // PKCS7_NOSMIMECAP stops OpenSSL from adding its own capability list, which would stand beside
  // the single RC2 entry set below.
  constexpr int flags = PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOSMIMECAP;
  PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags);
  PKCS7_SIGNER_INFO* si = PKCS7_sign_add_signer(p7, cert, key, EVP_sha1(), flags);
  // The signer takes ownership of the time value, so it is not freed here.
  PKCS7_add_signed_attribute(si, NID_pkcs9_signingTime, V_ASN1_UTCTIME,
                             ASN1_UTCTIME_adj(nullptr, std::time(nullptr), 0, 0));
  STACK_OF(X509_ALGOR)* caps = sk_X509_ALGOR_new_null();
  PKCS7_simple_smimecap(caps, NID_rc2_cbc, 40);
  // The list is encoded into the attribute, so the stack remains this function's own and is freed
  // next.
  PKCS7_add_attrib_smimecap(si, caps);
  sk_X509_ALGOR_pop_free(caps, X509_ALGOR_free);
  BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  // This hashes the content, adds the messageDigest attribute and signs, so every other attribute
  // must be in place before it.
  PKCS7_final(p7, in, flags);
  BIO_free(in);
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7, &der);
  // i2d_PKCS7 gives a zero or negative length on failure; the clamp to 0 turns that into an empty
  // vector, which the caller asserts against.
  std::vector<uint8_t> out(der, der + std::max(length, 0));
  OPENSSL_free(der);
  PKCS7_free(p7);
  return out;
}

TEST(SignDetached, SameBytesAsOpensslsOwnPkcs7Signing) {
  auto cert = LoadCert("person.crt");
  auto key = LoadKey("person.key");
  ASSERT_TRUE(cert && key);
  const std::string content = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  // RSA PKCS#1 v1.5 is deterministic: within one second of signingTime the messages are equal.
  bool sameSecond = false;
  // A run that starts just before a second ends may give the two messages different signing times,
  // so it is thrown away and tried again, up to three times.
  for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const auto ours = kaldoven::SignDetached(content, cert.get(), key.get());
    const auto reference = OpensslSignDetached(content, cert.get(), key.get());
    if (std::time(nullptr) != before) continue;
    sameSecond = true;
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(ours, reference);
  }
  // If all three attempts crossed a second nothing was compared, and the test must fail and not
  // pass unproven.
  EXPECT_TRUE(sameSecond);
}

// A key that, like a token, offers only the raw mechanisms: RSA PKCS#1 v1.5 over what it is given,
// ECDSA returning r and s side by side.
class RawKey final : public kaldoven::PrivateKey {
 public:
  // The key is borrowed, not owned: it must outlive this object.
  RawKey(EVP_PKEY* key, kaldoven::RawKeyType type) : key_(key), type_(type) {}
  std::vector<uint8_t> SignSha1Digest(std::span<const uint8_t> digest) override {
    const auto input = kaldoven::RawSigningInput(type_, digest);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
    size_t size = 0;
    EVP_PKEY_sign_init(ctx);
    // The first call, without a buffer, reports the largest possible size and the second signs. A
    // DER-encoded ECDSA signature is often shorter than that maximum, so the vector is cut to the
    // real size afterwards. No digest is set on the context, so the input is signed as given and
    // not hashed again.
    EVP_PKEY_sign(ctx, nullptr, &size, input.data(), input.size());
    std::vector<uint8_t> value(size);
    EVP_PKEY_sign(ctx, value.data(), &size, input.data(), input.size());
    EVP_PKEY_CTX_free(ctx);
    value.resize(size);
    // OpenSSL returns ECDSA signatures as DER, so they are first taken apart into the form a token
    // gives; otherwise SignatureValue would not be tried on that form.
    if (type_ == kaldoven::RawKeyType::kEcdsa) value = RawFromDer(value);
    return kaldoven::SignatureValue(type_, std::move(value));
  }

 private:
  std::vector<uint8_t> RawFromDer(const std::vector<uint8_t>& der) const {
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    // The bits are rounded up to whole bytes: for P-256, (256 + 7) / 8 = 32, which makes a 64-byte
    // result.
    const int half = (EVP_PKEY_get_bits(key_) + 7) / 8;
    std::vector<uint8_t> raw(2 * half);
    // Padding to a fixed width matters because r or s can have leading zero bytes. Without it a
    // 31-byte r would move s one place forward and the two halves could no longer be told apart.
    BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), half);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + half, half);
    ECDSA_SIG_free(sig);
    return raw;
  }

  EVP_PKEY* key_;
  kaldoven::RawKeyType type_;
};

TEST(SignDetached, RawMechanismsGiveVerifyingSignaturesForRsaAndEcdsa) {
  auto rsaCert = LoadCert("person.crt");
  auto rsaKey = LoadKey("person.key");
  // An ECDSA P-256 key and a certificate of its own for it.
  kaldoven::EvpPkeyPtr ecKey(EVP_EC_gen("P-256"));
  kaldoven::X509Ptr ecCert(X509_new());
  ASSERT_TRUE(rsaCert && rsaKey && ecKey && ecCert);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(ecCert.get()), "serialNumber", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("44444444A"), -1, -1, 0);
  // The certificate is its own issuer. A PKCS#7 signer is identified by issuer and serial number,
  // so the issuer name must be filled in.
  X509_set_issuer_name(ecCert.get(), X509_get_subject_name(ecCert.get()));
  X509_gmtime_adj(X509_getm_notBefore(ecCert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(ecCert.get()), 3600);
  X509_set_pubkey(ecCert.get(), ecKey.get());
  // Signing comes last because it covers the names, dates and public key set above. X509_sign
  // returns the signature's size, hence the check for more than 0.
  ASSERT_GT(X509_sign(ecCert.get(), ecKey.get(), EVP_sha256()), 0);

  const std::string content = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
  const struct {
    X509* cert;
    EVP_PKEY* key;
    kaldoven::RawKeyType type;
  } cases[] = {{rsaCert.get(), rsaKey.get(), kaldoven::RawKeyType::kRsa},
               {ecCert.get(), ecKey.get(), kaldoven::RawKeyType::kEcdsa}};
  for (const auto& c : cases) {
    RawKey key(c.key, c.type);
    // Passing the key object and not an EVP_PKEY selects the overload that leaves the private key
    // operation to SignSha1Digest.
    const auto der = kaldoven::SignDetached(content, c.cert, key);
    const unsigned char* p = der.data();
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(p7, nullptr);
    X509_STORE* trust = X509_STORE_new();
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    EXPECT_EQ(PKCS7_verify(p7, nullptr, trust, in, nullptr, PKCS7_NOVERIFY | PKCS7_BINARY), 1);
    BIO_free(in);
    X509_STORE_free(trust);
    PKCS7_free(p7);
  }
  // A key that signs for another certificate is refused.
  RawKey wrong(ecKey.get(), kaldoven::RawKeyType::kEcdsa);
  EXPECT_EQ(RaisedId([&] { kaldoven::SignDetached(content, rsaCert.get(), wrong); }),
            kaldoven::kMsgSigningFailed);
  ERR_clear_error();
}

// HOME and XDG_DATA_HOME changed by a test and given back after it.
class StoreSettingsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Values are copied into strings because a later setenv may invalidate the pointer getenv
    // returned. A variable that is not set leaves no entry.
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME was unset first because it may have no entry here; if it had a value before
    // the test, this loop brings it back.
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    TempDirTest::TearDown();
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(StoreSettingsTest, EnvironmentReplacesTheFileAndAbsentDefaultsAreLeftOut) {
  using Kind = kaldoven::StoreLocation::Kind;
  const fs::path home = dir_ / "home";
  // The base fixture points XDG_CONFIG_HOME at dir_, so this is where the settings are looked for.
  const fs::path ini = dir_ / "kaldoven" / "kaldoven.ini";
  // Whether the p11-kit proxy is installed depends on the machine, so the expected lists are
  // adjusted at run time.
  const bool proxy = fs::exists(P11_KIT_PROXY);
  // This folder is never created, yet every case expects it: a folder named by KALDOVEN_CERT_STORE
  // is listed whether or not it exists.
  const kaldoven::StoreLocation folder{Kind::kPkcs12Folder, store_.string()};
  const kaldoven::StoreLocation homeDb{Kind::kNssDatabase, "sql:" + (home / ".pki/nssdb").string()};
  const kaldoven::StoreLocation proxyModule{Kind::kPkcs11Module, P11_KIT_PROXY};
  const auto nss = [](const char* db) { return kaldoven::StoreLocation{Kind::kNssDatabase, db}; };
  const auto module = [](const char* m) { return kaldoven::StoreLocation{Kind::kPkcs11Module, m}; };

  // Null means the variable is not set, so the file or the defaults apply. An empty string means
  // it is set and names nothing, which also shuts those out.
  const char* unset = nullptr;
  // In the third row the entries are trimmed, the empty one between ";;" is dropped, "/a" and
  // "rel" gain "sql:" while "dbm:/c" keeps its own prefix, and the existing home database is not
  // added. In the fifth, "/e" beats the file's /f1 and the empty module variable cancels the
  // file's PKCS11. The last row shows that empty keys in the file also switch off the defaults.
  struct Case {
    const char* nssEnv;
    const char* moduleEnv;
    std::string iniText;
    bool homeDatabase;
    std::vector<kaldoven::StoreLocation> expected;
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
    // Home is rebuilt each time so that a database folder from the case before cannot show up as a
    // default.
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
    // The proxy is a default of last resort: it is expected, at the end of the list, only in the
    // first two rows, where neither the variable nor the file names modules.
    if (proxy && c.moduleEnv == nullptr && c.iniText.empty()) expected.push_back(proxyModule);
    EXPECT_EQ(kaldoven::LoadStoreLocations(), expected) << c.iniText << (c.nssEnv ? c.nssEnv : "-");
  }

  // The folder at its default is listed only when it exists.
  ::unsetenv("KALDOVEN_CERT_STORE");
  ::setenv("KALDOVEN_NSS_DB", "", 1);
  ::setenv("KALDOVEN_PKCS11_MODULE", "", 1);
  ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  // With the variable gone the default folder applies, and since it does not exist yet the list is
  // empty, unlike the named folder in the cases above.
  EXPECT_TRUE(kaldoven::LoadStoreLocations().empty());
  fs::create_directories(dir_ / "data/kaldoven/store/MY");
  EXPECT_EQ(kaldoven::LoadStoreLocations(),
            (std::vector<kaldoven::StoreLocation>{
                {Kind::kPkcs12Folder, (dir_ / "data/kaldoven/store/MY").string()}}));
}

}  // namespace
