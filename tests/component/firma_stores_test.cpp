// FIRMA from NSS databases and PKCS#11 tokens, made by certutil, pk12util, softhsm2-util and
// pkcs11-tool: the signature as the openssl tool checks it, the search order across stores, the
// passwords and PINs asked once, and the stores that fail.
#include <openssl/pem.h>

#include <algorithm>

#include "backends/openssl/pkcs7_signature.h"
#include "backends/openssl/store_list.h"
#include "firma_fixture.h"

namespace {

using namespace firma_test;

// Drives FIRMA against NSS databases and PKCS#11 tokens, and compares the line it returns, the
// container it writes and the prompts it raises. Stores and secrets reach the code under test
// through environment variables, so a test sets them with Search, UseTokens and MakeAskpass before
// it calls Sign, and reads Prompts afterwards. The prompt log lives in the test's folder and
// outlasts a case, which is why loops that compare it delete it first. The last two tests also run
// the command itself, to check its exit code and what it prints on each stream.
constexpr char kNotFound[] = "03 El certificado indicado no existe en el almacén de certificados.";
constexpr char kNoStore[] = "02 No se tiene acceso al almacén de certificados.";
// Expected by the tests named after message 107; the line starting with 02 belongs to the one
// named after 104.
constexpr char kFailed[] = "05 No se ha podido realizar la firma.";

class StoresTest : public SigningTest {
 protected:
  void SetUp() override {
    // The base class goes first because doc_ and out_ are built from the dir_ it prepares.
    SigningTest::SetUp();
    doc_ = dir_ / "doc.txt";
    out_ = dir_ / "out";
    WriteFile(doc_, "hola");
  }

  // Runs a command with its standard error kept apart in the test's "stderr" file.
  CommandResult RunKeepingStderr(const std::string& command) {
    // The redirection sits inside the braces, so it applies to the command before anything
    // RunCommand does with the group's streams. The result's output then holds standard output
    // alone.
    return RunCommand("{ " + command + " 2>" + Quote((dir_ / "stderr").string()) + "; }");
  }

  // The NSS databases (names of the fixtures' folders, or paths) and the modules FIRMA searches.
  static void Search(const std::vector<std::string>& databases, const std::string& modules) {
    // Order is kept, since it is the search order. {"nss-locked", "/nonexistent"} becomes the
    // fixture's full path, a semicolon and "/nonexistent". An empty list sets the variable to an
    // empty string, which is not the same as unsetting it to get the defaults.
    std::string list;
    for (const auto& database : databases) {
      const fs::path path = database.starts_with("/") ? fs::path(database) : StoresDir() / database;
      list += (list.empty() ? "" : ";") + path.string();
    }
    ::setenv("KALDOVEN_NSS_DB", list.c_str(), 1);
    ::setenv("KALDOVEN_PKCS11_MODULE", modules.c_str(), 1);
  }

  // No test creates out_, so its presence afterwards means that signing wrote something.
  std::string Sign(const std::string& certificado) {
    return Firma(doc_.string(), certificado, (out_ / "doc.f64").string());
  }

  // The labels of SoftHSM2's tokens in its slot order, as pkcs11-tool lists them.
  static std::vector<std::string> TokenOrder() {
    const auto r = RunCommand(std::string("pkcs11-tool --module ") + kSoftHsmModule + " -T");
    std::vector<std::string> labels;
    const std::string key = "token label        : ";
    // Each label runs from the end of the key to the end of its line: "token label        :
    // Persona" gives "Persona". Callers assert that two labels came back before they index the
    // result.
    for (auto at = r.output.find(key); at != std::string::npos; at = r.output.find(key, at + 1)) {
      const auto begin = at + key.size();
      labels.push_back(r.output.substr(begin, r.output.find('\n', begin) - begin));
    }
    return labels;
  }

  // Prompts, listings and skip messages name a database in this form, with the "sql:" prefix.
  static std::string Database(const char* name) { return "sql:" + (StoresDir() / name).string(); }

  fs::path doc_;
  fs::path out_;
};

TEST_F(StoresTest, EachStoreSignsWithTheKeyWhereItLives) {
  const std::string databases[] = {"nss-open/cert9.db", "nss-open/key4.db", "nss-locked/cert9.db",
                                   "nss-locked/key4.db"};
  // Read before the first case, so the comparison at the end covers whatever all the cases did to
  // the files.
  std::vector<std::string> before;
  for (const auto& file : databases) before.push_back(ReadFile(StoresDir() / file));

  // The prompts column also proves how often a secret is asked for. The key that wants its PIN for
  // every use still expects a single "PIN de Firma: " line, so one answer has to serve the whole
  // signature. The lower-case "x0000000x" and "rojo mari" show that matching ignores case, and the
  // latter that part of a name is enough.
  struct Case {
    const char* what;
    std::vector<std::string> databases;
    std::string modules;
    const char* tokens;  // SoftHSM2 token folder of the fixtures, or null
    const char* secret;
    const char* certificado;
    const char* line;
    const char* serialNumber;
    std::string prompts;
  } cases[] = {
      {"database without password", {"nss-open"}, "", nullptr, "", "00000000T", kPersonLine, "00000000T", ""},
      {"database with password",
       {"nss-locked"},
       "",
       nullptr,
       "clave",
       "x0000000x",
       kEntityLine,
       "X0000000X",
       "Contraseña de " + Database("nss-locked") + ": \n"},
      {"token by module path",
       {},
       kSoftHsmModule,
       "tokens",
       "5678",
       "X0000000X",
       kEntityLine,
       "X0000000X",
       "PIN de Entidad: \n"},
      {"token through p11-kit's proxy",
       {},
       "p11-kit-proxy.so",
       "tokens",
       "1234",
       "rojo mari",
       kPersonLine,
       "00000000T",
       "PIN de Persona: \n"},
      {"key asking its PIN for every use",
       {},
       kSoftHsmModule,
       "tokens-firma",
       "4321",
       "00000000T",
       kPersonLine,
       "00000000T",
       "PIN de Firma: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases use "tokens", so each starts from a fresh folder. Old prompts or an old container
    // would otherwise be taken for this case's result.
    fs::remove_all(dir_ / "tokens");
    fs::remove_all(dir_ / "tokens-firma");
    fs::remove(dir_ / "prompts");
    fs::remove_all(out_);
    if (c.tokens != nullptr) UseTokens(c.tokens);
    Search(c.databases, c.modules);
    ::setenv("KALDOVEN_ASKPASS", MakeAskpass(std::string(c.secret) + "\\n").c_str(), 1);

    // An assertion, because the checks below need the container that only a successful signature
    // leaves.
    ASSERT_EQ(Sign(c.certificado), c.line);
    const auto container = Container(out_ / "doc.f64");
    EXPECT_EQ(Decode(container.documentBase64), "hola");
    ExpectExactSignature(container, doc_, c.serialNumber);
    EXPECT_EQ(Prompts(), c.prompts);
  }

  // The databases are only read.
  for (size_t i = 0; i < std::size(databases); ++i)
    EXPECT_EQ(ReadFile(StoresDir() / databases[i]), before[i]);
}

TEST_F(StoresTest, TokenKeepsItsKeyAndSignsTheMessageAFileWould) {
  UseTokens("tokens");
  // The fixture's key is sensitive and cannot be extracted ("extractable" would follow otherwise).
  const auto listed = RunCommand(std::string("pkcs11-tool --module ") + kSoftHsmModule +
                                 " --token-label Persona --login --pin 1234 --list-objects --type privkey");
  EXPECT_NE(listed.output.find("Access:     sensitive\n"), std::string::npos) << listed.output;

  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("1234\\n").c_str(), 1);
  using kaldoven::openssl::StoreLocation;
  // The store is opened directly, without going through FIRMA, to get at the key object and sign
  // chosen content at a chosen time.
  const auto store = kaldoven::openssl::OpenStore({StoreLocation::Kind::kPkcs11Module, kSoftHsmModule}, {});
  auto found = store->FindBySubject(u"ROJO MARI");
  ASSERT_TRUE(found && found->key);
  BIO* bio = BIO_new_file((PkiDir() / "person.key").c_str(), "r");
  kaldoven::openssl::EvpPkeyPtr fileKey(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  ASSERT_TRUE(fileKey);
  // Takes over the key, leaving fileKey empty, so the check that it was read has to come before
  // this line.
  const kaldoven::openssl::InMemoryKey inMemory(std::move(fileKey));

  // RSA PKCS#1 v1.5 is deterministic: at the same signing time the two messages are equal.
  const std::string content = "A9993E364706816ABA3E25717850C26C9CD0D89D";
  // The time is fixed because it is part of what gets signed: two calls in different seconds would
  // give different bytes.
  const std::time_t at = 1700000000;
  const auto byToken =
      kaldoven::openssl::BuildDetachedSignature(content, found->certificate.get(), found->key.get(), at);
  EXPECT_EQ(byToken,
            kaldoven::openssl::BuildDetachedSignature(content, found->certificate.get(), &inMemory, at));
  EXPECT_EQ(Prompts(), "PIN de Persona: \n");
}

TEST_F(StoresTest, FirstMatchAcrossStoresInTheConfiguredOrder) {
  UseTokens("tokens");
  const auto order = TokenOrder();
  ASSERT_EQ(order.size(), 2u);
  // The slot order is looked up, not assumed, and decides which token the last case expects to be
  // asked for its PIN.
  const bool personFirst = order[0] == "Persona";
  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("clave\\n").c_str(), 1);

  // The entity's certificate also carries 00000000T, its representative's number, so that text
  // matches either certificate and the line tells which store was reached first. X0000000X has no
  // match in nss-open, so the search goes on to the token Entidad. In the last case both tokens
  // match, yet one prompt and a failure are expected: a match that cannot sign ends the search and
  // the next token is not tried.
  struct Case {
    bool folderWithEntity;
    std::vector<std::string> databases;
    std::string modules;
    const char* certificado;
    std::string line;
    std::string prompts;
  } cases[] = {
      {true, {"nss-open"}, kSoftHsmModule, "00000000T", kEntityLine, ""},  // the folder comes first
      {false, {"nss-open", "nss-locked"}, "", "00000000T", kPersonLine, ""},
      {false,
       {"nss-locked", "nss-open"},
       "",
       "00000000T",
       kEntityLine,
       "Contraseña de " + Database("nss-locked") + ": \n"},
      {false, {"nss-open"}, kSoftHsmModule, "00000000T", kPersonLine, ""},  // databases before tokens
      {false, {"nss-open"}, kSoftHsmModule, "X0000000X", kFailed, "PIN de Entidad: \n"},  // a token's match
      // Tokens of one module in slot order: both hold 00000000T.
      {false,
       {},
       kSoftHsmModule,
       "00000000T",
       kFailed,
       personFirst ? "PIN de Persona: \n" : "PIN de Entidad: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " " + c.prompts);
    // Most cases run with no folder at all, which also shows that a missing folder does not stop
    // the search from reaching the later stores.
    fs::remove_all(store_);
    fs::remove(dir_ / "prompts");
    if (c.folderWithEntity) FillStore({{"entity.p12", "entity.p12"}});
    Search(c.databases, c.modules);
    // The askpass answer is the database's password: a token given it refuses to sign.
    EXPECT_EQ(Sign(c.certificado), c.line);
    EXPECT_EQ(Prompts(), c.prompts);
  }
}

TEST_F(StoresTest, WrongOrMissingSecretFailsWith107AskingOnceAndWritingNothing) {
  UseTokens("tokens");
  // In the cancelled case the answer 5678 is the right PIN, so only the askpass program's exit
  // status of 1 can make it fail. With no askpass program nothing can be asked, and the expected
  // log is empty.
  struct Case {
    const char* what;
    std::vector<std::string> databases;
    std::string modules;
    const char* answer;  // null: no askpass program
    int status;
    std::string prompts;
  } cases[] = {
      {"wrong database password",
       {"nss-locked"},
       "",
       "mala\\n",
       0,
       "Contraseña de " + Database("nss-locked") + ": \n"},
      {"wrong PIN", {}, kSoftHsmModule, "0000\\n", 0, "PIN de Entidad: \n"},
      {"PIN cancelled", {}, kSoftHsmModule, "5678\\n", 1, "PIN de Entidad: \n"},
      {"no askpass program", {}, kSoftHsmModule, nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "prompts");
    Search(c.databases, c.modules);
    if (c.answer != nullptr) {
      ::setenv("KALDOVEN_ASKPASS", MakeAskpass(c.answer, c.status).c_str(), 1);
    } else {
      ::unsetenv("KALDOVEN_ASKPASS");
    }
    EXPECT_EQ(Sign("X0000000X"), kFailed);
    EXPECT_EQ(Prompts(), c.prompts);
    // out_ is not cleared between cases, so a file written by any of them would fail this check
    // from then on.
    EXPECT_FALSE(fs::exists(out_));
  }
}

TEST_F(StoresTest, TokenTakenOutWhileSigningFailsWith107WritingNothing) {
  const fs::path tokens = UseTokens("tokens");
  // The second case must stay last: its script empties the token folder that was prepared once for
  // the whole loop. It then prints the correct PIN, so the failure comes from the missing token
  // and not from a wrong secret.
  struct Case {
    const char* what;
    std::string module;
    std::string askpass;  // the askpass script's body
  } cases[] = {
      {"taken out during the signature", REMOVED_TOKEN_MODULE, "echo 5678"},
      {"taken out while the PIN was asked", kSoftHsmModule,
       "rm -rf " + Quote(tokens.string()) + "/*\necho 5678"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Search({}, c.module);
    WriteFile(dir_ / "askpass.sh", "#!/bin/sh\n" + c.askpass + "\n");
    // The script is run as a program, so it needs the execute permission that a newly written file
    // lacks.
    fs::permissions(dir_ / "askpass.sh", fs::perms::owner_all);
    ::setenv("KALDOVEN_ASKPASS", (dir_ / "askpass.sh").c_str(), 1);
    EXPECT_EQ(Sign("X0000000X"), kFailed);
    EXPECT_FALSE(fs::exists(out_));
  }
}

TEST_F(StoresTest, Message104OnlyWhenNoStoreOpensAndFailuresGoToTheCaller) {
  const fs::path emptyTokens = dir_ / "empty-tokens";
  fs::create_directories(emptyTokens);
  // An empty token directory lets the SoftHSM2 module load while offering no token, which tells
  // "nothing opened" apart from "nothing found".
  WriteFile(dir_ / "softhsm2.conf", "directories.tokendir = " + emptyTokens.string() + "\n");
  ::setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
  // FillStore is not called in this test, so the folder is absent and every case reports it first.
  const std::string folderLine = "PKCS#12 folder " + store_.string() + ": the folder cannot be read";

  struct Case {
    std::vector<std::string> databases;
    std::string modules;
    std::string line;
    std::vector<std::string> reported;
  } cases[] = {
      {{"/nonexistent"},
       "/nonexistent/module.so",
       kNoStore,
       {folderLine, "NSS database sql:/nonexistent: the database cannot be opened",
        "PKCS#11 module /nonexistent/module.so: the module cannot be loaded"}},
      // A module that loads counts as opened although it holds no token.
      {{}, kSoftHsmModule, kNotFound, {folderLine}},
      {{"nss-open"}, "", kPersonLine, {folderLine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Search(c.databases, c.modules);
    std::vector<std::string> reported;
    testing::internal::CaptureStderr();
    // Calls the library directly, because the last argument is the callback that receives one text
    // for each skipped store.
    const auto line = platform::text::Utf16ToUtf8(
        kaldoven::Firma(platform::text::Utf8ToUtf16(doc_.string()), u"00000000T",
                        platform::text::Utf8ToUtf16((out_ / "doc.f64").string()),
                        [&](const std::string& skipped) { reported.push_back(skipped); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the library never prints
    EXPECT_EQ(line, c.line);
    // The sizes must agree before the loop indexes both lists. Only the start of each text is
    // compared, so a message may go on with further detail.
    ASSERT_EQ(reported.size(), c.reported.size());
    for (size_t i = 0; i < reported.size(); ++i)
      EXPECT_TRUE(reported[i].starts_with(c.reported[i])) << reported[i];
  }

  // Defaults that do not exist are left out silently: nothing opens, nothing is reported.
  ::unsetenv("KALDOVEN_CERT_STORE");
  ::unsetenv("KALDOVEN_NSS_DB");
  // Both variables are set for this one command, so the default locations fall inside the test's
  // folder and not in the home of whoever runs it. The module variable is still the empty string
  // left by the last case.
  const std::string env = "HOME=" + Quote(dir_.string()) + " XDG_DATA_HOME=" + Quote(dir_.string()) + " ";
  auto r = RunCommand(env + Quote(KALDOVEN_COMMAND) + " firma " + Quote(doc_.string()) + " 00000000T " +
                      Quote((out_ / "doc.f64").string()));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, std::string(kNoStore) + "\n");

  // The command says on standard error which stores it skipped.
  ::setenv("KALDOVEN_CERT_STORE", store_.c_str(), 1);
  Search({"/nonexistent", "nss-open"}, "/nonexistent/module.so");  // the module is never reached
  // A skipped store does not make the command fail: nss-open still signs, giving exit code 0 and
  // the signer's line alone on standard output.
  r = RunKeepingStderr(Quote(KALDOVEN_COMMAND) + " firma " + Quote(doc_.string()) + " 00000000T " +
                       Quote((out_ / "doc.f64").string()));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, std::string(kPersonLine) + "\n");
  const std::string errors = ReadFile(dir_ / "stderr");
  EXPECT_EQ(errors, "kaldoven: skipped " + folderLine +
                        "\nkaldoven: skipped NSS database sql:/nonexistent: the database cannot be opened\n");
}

TEST_F(StoresTest, ListShowsEachStoreAndTheSubjectsItHolds) {
  UseTokens("tokens");
  FillStore({{"a.p12", "person.p12"}, {"b.p12", "entity.p12"}});
  // One database that opens and one that does not, to show that a listing carries on past a store
  // it has to skip.
  Search({"nss-locked", "/nonexistent"}, kSoftHsmModule);
  ::setenv("KALDOVEN_ASKPASS", MakeAskpass("clave\\n").c_str(), 1);
  const std::string person = "ES, ROJO, MARIA, 00000000T, ROJO MARIA";
  const std::string entity = "ES, ACME, ACME, X0000000X, ROJO, MARIA, 00000000T";
  const auto order = TokenOrder();
  ASSERT_EQ(order.size(), 2u);
  // Built in slot order, because the listing shows the tokens in the order the module gives them.
  std::string tokens;
  for (const auto& label : order)
    tokens += "  token \"" + label + "\": " + (label == "Persona" ? person : entity) + "\n";

  const auto r = RunKeepingStderr(Quote(KALDOVEN_COMMAND) + " firma --list");
  EXPECT_EQ(r.exitCode, 0);
  // The unreadable database appears only on standard error; standard output goes straight from
  // nss-locked to the module.
  EXPECT_EQ(r.output, "PKCS#12 folder " + store_.string() + "\n  a.p12: " + person + "\n  b.p12: " + entity +
                          "\nNSS database " + Database("nss-locked") + "\n  " + entity + "\nPKCS#11 module " +
                          kSoftHsmModule + "\n" + tokens);
  EXPECT_EQ(ReadFile(dir_ / "stderr"),
            "kaldoven: skipped NSS database sql:/nonexistent: the database cannot be opened\n");
  EXPECT_EQ(Prompts(), "");  // listing asks for no password or PIN

  // With both variables empty and the folder missing no store is left, so the listing ends with
  // the same line and exit code as a signature would.
  Search({}, "");
  ::setenv("KALDOVEN_CERT_STORE", (dir_ / "missing").c_str(), 1);
  const auto none = RunKeepingStderr(Quote(KALDOVEN_COMMAND) + " firma --list");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.output, std::string(kNoStore) + "\n");
}

}  // namespace
