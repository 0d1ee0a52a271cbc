// VERIFICA end to end over HTTPS on loopback: against a scripted server for the answer handling
// and the network failures, and against verifyd for the real verdicts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container.h"
#include "platform/text/codecs.h"
#include "platform/text/utf.h"
#include "scripted_server.h"
#include "test_support.h"
#include "verifica.h"

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::ScopedEnv;
using testing_support::TestPki;
using testing_support::WriteFile;

namespace {

// Calls Verifica with real containers and checks two results each time: the line it returns and
// what is left at the target path. The fixture prepares a temporary folder, a trusted CA and the
// environment, and its scripted variant adds a local HTTPS server whose answer each test sets
// before the call. Tests of verdicts start verifyd instead, and those that need a separate
// process, for limits or exit status, run the command. A recurring rule is that a completed
// exchange writes the document whatever the verdict, while a failed one leaves the target
// untouched.
const std::u16string k11 = u"11 Formato incorrecto del fichero con firma a verificar.";
const std::u16string k12 = u"12 Firma no válida para la factura telemática incorporada.";
const std::u16string k13 = u"13 Firma errónea, debido a que el certificado está caducado.";
const std::u16string k14 = u"14 Firma errónea, debido a que el certificado está revocado.";
const std::u16string k15 = u"15 Firma errónea, debido a que el certificado firmante no es válido.";
const std::u16string k16 = u"16 Firma errónea con formato inválido.";
const std::u16string k17 =
    u"17 No se ha podido establecer conexión https con el servidor de la QORA para verificar la firma.";
const std::u16string k18 = u"18 Error desconocido en la verificación de firma.";
const std::u16string k19 = u"19 No se ha podido leer el fichero firmado.";
const std::u16string k20 = u"20 No se ha podido grabar la factura en la ruta indicada.";
const std::u16string k99 = u"99 Error técnico.";

// Bytes whose Base64 holds '+', '/' and '=' and whose length is not a multiple of three.
std::string Document(size_t size) {
  // The generator starts from a fixed seed, so the bytes are the same on every run and a shorter
  // document is the beginning of a longer one. The arithmetic is unsigned and wraps around, which
  // is well defined.
  std::string doc(size, '\0');
  uint32_t x = 12345;
  for (auto& c : doc) {
    x = x * 1103515245 + 12345;
    // Takes bits 23 to 30, since the low bits of such a generator repeat after a short period.
    c = static_cast<char>(x >> 23);
  }
  return doc;
}

// Comparing in UTF-8 lets a failed check print readable text.
std::string U8(const std::u16string& s) {
  return platform::text::Utf16ToUtf8(s);
}

class VerificaTest : public ::testing::Test {
 protected:
  VerificaTest() {
    Env("XDG_CONFIG_HOME", (tmp_ / "config").string());
    Env("KALDOVEN_CAFILE", (TestPki() / "ca.crt").string());
    Env("NO_PROXY", "127.0.0.1,localhost");
    Env("no_proxy", "127.0.0.1,localhost");
  }

  void Env(const char* name, const std::string& value) {
    // A test may set the same variable again, for example a new URL. The object is added to the
    // list and the later value applies.
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  }

  // A container for `doc` signed by `signer` at tmp/name.
  fs::path Container(const std::string& doc, const std::string& signer = "person",
                     const std::string& name = "factura.f64") {
    // The name inside the container is factura.pdf whatever the path, since Verifica writes to the
    // target it is given. Calling this twice with the default name replaces the earlier container.
    const fs::path path = tmp_ / name;
    testing_support::WriteTestContainer(path, "factura.pdf", doc, testing_support::SignDocument(doc, signer));
    return path;
  }

  std::u16string Run(const fs::path& source, const fs::path& target) {
    // Runs in the test process itself, so variables set through Env take effect on the next call.
    return kaldoven::Verifica(platform::text::Utf8ToUtf16(source.string()),
                              platform::text::Utf8ToUtf16(target.string()));
  }

  testing_support::TempDir tmp_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

class VerificaScriptedTest : public VerificaTest {
 protected:
  // The base fixture is built first and sets the CA that the client needs in order to accept this
  // certificate. The URL can only be set in the body, once the server has its port.
  VerificaScriptedTest() : server_((TestPki() / "server.crt").string(), (TestPki() / "server.key").string()) {
    Env("KALDOVEN_URL", server_.url());
  }
  ScriptedServer server_;
};

TEST_F(VerificaScriptedTest, MapsEveryAnswerToItsResultLine) {
  const std::string doc = Document(5000);
  const fs::path source = Container(doc);
  struct Case {
    std::string answer;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"00 NOMBRE ROJO MARIA - NIF 00000000T\r\n", u"00 NOMBRE ROJO MARIA - NIF 00000000T"},
      {"00 NOMBRE ROJO MARIA      - NIF 00000000T   ", u"00 NOMBRE ROJO MARIA - NIF 00000000T"},
      {"00 NOMBRE ROJO\tMARIA \t - NIF 00000000T\r\n\r\n", u"00 NOMBRE ROJO\tMARIA - NIF 00000000T"},
      {"00", u"00"},
      {"00 ENTIDAD X  \r\n", u"00 ENTIDAD X"},
      {"00 ENTIDAD X  Y", u"00 ENTIDAD X  Y"},
      // Windows-1252 answer text arrives as the same characters.
      {"00 NOMBRE MU\xD1OZ \x80 - NIF 1\r\n", u"00 NOMBRE MUÑOZ € - NIF 1"},
      // Carriage returns inside the answer are dropped, lines end in LF.
      {"00 A\rB\r\nC", u"00 AB\nC"},
      {"0 OK", k18},
      {"", k18},
      {"<html><body>500 Internal Server Error</body></html>", k18},
      {"000 X", u"000 X"},
      {"-00 X", k18},
      {"012", k12},
      {" 12 texto", k12},
      {"12", k12},
      {"+12 texto", k12},
      {"13 caducado", k13},
      {"14", k14},
      {"15", k15},
      {"16", k16},
      {"17 sin conexion", k18},
      {"20 no grabada", k18},
      {"99 error", k99},
      {"9999999999999999999999999", k18},
      {"\n\n 00 X", k18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answer: " + c.answer);
    const fs::path target = tmp_ / "out.pdf";
    // Without this, a document left by the previous case would satisfy the check below.
    fs::remove(target);
    server_.Answer(c.answer);
    EXPECT_EQ(U8(Run(source, target)), U8(c.expected));
    // The document is written after every completed exchange, whatever the answer.
    EXPECT_EQ(ReadFile(target), doc);
  }
}

TEST_F(VerificaScriptedTest, SendsTheWholeBodyFormEncodedWithTheExpectedHeaders) {
  // Large enough for libcurl to ask for "100-continue" and for many read callbacks.
  const std::string doc = Document(3 * 1024 * 1024 + 1);
  const fs::path source = Container(doc);
  const auto container = kaldoven::ReadContainer(source);
  ASSERT_TRUE(container);
  server_.Answer("00 X");
  EXPECT_EQ(Run(source, tmp_ / "out.pdf"), u"00 X");

  const std::string body = server_.lastBody();
  // The finished string is encoded as a whole, separators included, so "=" travels as %3D and "&"
  // as %26. The service expects this form, not a body with each value encoded separately.
  const std::string expected = platform::text::FormUrlEncode(
      "HID=ZUBRINOC&NIE=&NIR=&TXT=" + std::string(container->documentBase64.view()) +
      "&FIR=" + container->signatureBase64 + "&FIN=F");
  // EXPECT_TRUE is used because EXPECT_EQ would print both bodies, several megabytes each, on a
  // mismatch.
  EXPECT_TRUE(body == expected) << "body of " << body.size() << " bytes differs from " << expected.size();
  EXPECT_TRUE(body.starts_with("HID%3DZUBRINOC%26NIE%3D%26NIR%3D%26TXT%3D"));
  EXPECT_TRUE(body.ends_with("%26FIN%3DF"));
  // Shows that the Base64 text really held "+" and "/". An unencoded "+" would be read as a blank
  // by a form decoder.
  EXPECT_NE(body.find("%2B"), std::string::npos);
  EXPECT_NE(body.find("%2F"), std::string::npos);
  EXPECT_EQ(server_.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(server_.header("User-Agent"), "Microsoft Internet Browser");
  // The length is announced in advance and counts the encoded bytes, so the body is not sent in
  // chunks.
  EXPECT_EQ(server_.header("Content-Length"), std::to_string(expected.size()));
  // libcurl adds an Accept header by default, so the client has to remove it explicitly.
  EXPECT_EQ(server_.header("Accept"), "<absent>");
  EXPECT_EQ(ReadFile(tmp_ / "out.pdf"), doc);
}

TEST_F(VerificaScriptedTest, EmptyDocumentIsSentEmptyAndWrittenEmpty) {
  // documentBase64 is left empty, and the field must still be sent as TXT with nothing after the
  // equals sign.
  kaldoven::F64Container c;
  c.fileName = "vacio.pdf";
  c.signatureBase64 = "QUJD";
  ASSERT_TRUE(kaldoven::WriteContainer(tmp_ / "vacio.f64", c));
  server_.Answer("12");
  EXPECT_EQ(U8(Run(tmp_ / "vacio.f64", tmp_ / "vacio.pdf")), U8(k12));
  EXPECT_EQ(server_.lastBody(), "HID%3DZUBRINOC%26NIE%3D%26NIR%3D%26TXT%3D%26FIR%3DQUJD%26FIN%3DF");
  // An empty document still produces a file; its absence would look like a failed write.
  EXPECT_TRUE(fs::exists(tmp_ / "vacio.pdf"));
  EXPECT_EQ(fs::file_size(tmp_ / "vacio.pdf"), 0u);
}

TEST_F(VerificaScriptedTest, UnreadableOrMalformedContainerSendsNothing) {
  // 19 means that the file could not be read, and 11 that it was read but is not a container. Both
  // are decided before any connection is made.
  EXPECT_EQ(U8(Run(tmp_ / "missing.f64", tmp_ / "out.pdf")), U8(k19));
  // Trying to read the source must not create it.
  EXPECT_FALSE(fs::exists(tmp_ / "missing.f64"));
  EXPECT_EQ(U8(Run(tmp_.path(), tmp_ / "out.pdf")), U8(k19));  // a folder is no container
  WriteFile(tmp_ / "bad.f64", "<nomfic>\r\nx\r\n</nomfic>\r\n");
  EXPECT_EQ(U8(Run(tmp_ / "bad.f64", tmp_ / "out.pdf")), U8(k11));
  EXPECT_EQ(server_.hits(), 0);
  EXPECT_FALSE(fs::exists(tmp_ / "out.pdf"));
}

TEST_F(VerificaScriptedTest, CreatesMissingFoldersOfTheTarget) {
  const std::string doc = Document(20000);
  server_.Answer("00 X");
  const fs::path target = tmp_ / "a" / "b" / "c" / "out.pdf";
  EXPECT_EQ(Run(Container(doc), target), u"00 X");
  EXPECT_EQ(ReadFile(target), doc);

  // An absolute path with missing folders right under an existing one works as well.
  const fs::path absolute = fs::absolute(tmp_.path()) / "x" / "out.pdf";
  // Reuses the container that the first call wrote under its default name.
  EXPECT_EQ(Run(tmp_ / "factura.f64", absolute), u"00 X");
  EXPECT_EQ(ReadFile(absolute), doc);
}

TEST_F(VerificaScriptedTest, TargetThatCannotBeWrittenGives20AfterTheExchange) {
  const fs::path source = Container(Document(100));
  server_.Answer("00 X");
  WriteFile(tmp_ / "file", "");
  // Three ways to fail: no name at all, an existing folder, and a path that goes through a regular
  // file, where no folder can be created.
  std::vector<std::string> targets = {"", tmp_.path().string(), (tmp_ / "file" / "out.pdf").string()};
  // A disk that fills up: a short document must not be reported as written.
  if (fs::exists("/dev/full")) targets.push_back("/dev/full");
  int hits = server_.hits();
  for (const auto& target : targets) {
    SCOPED_TRACE("target: " + target);
    EXPECT_EQ(U8(Run(source, target)), U8(k20));
    // Counts up by one per target, which also shows that a failed write does not cause the request
    // to be repeated.
    EXPECT_EQ(server_.hits(), ++hits);  // the request went out first
  }
}

TEST_F(VerificaScriptedTest, FailedExchangesGive17AndLeaveTheTargetAlone) {
  const fs::path source = Container(Document(2000));
  const fs::path target = tmp_ / "out.pdf";
  // Earlier content makes it visible if the target is emptied or replaced before the exchange has
  // succeeded.
  WriteFile(target, "previous");

  const std::string closedPort = std::to_string(testing_support::ClosedLoopbackPort());

  const std::string httpsUrl = server_.url();
  // Keeps the port and path and changes only the scheme, so a client without TLS reaches a server
  // that expects it.
  const std::string plainUrl = "http://127.0.0.1:" + httpsUrl.substr(httpsUrl.rfind(':') + 1);
  struct Case {
    std::string label, url, caFile, answer;
  };
  const std::string ca = (TestPki() / "ca.crt").string();
  // Each case spoils one thing and leaves the rest valid. The long answer has 3 + 1,048,577 bytes,
  // 4 above 1 MiB, and must fail although it starts with "00".
  const std::vector<Case> cases = {
      {"unreachable", "https://127.0.0.1:" + closedPort + "/sincertificados", ca, "00 X"},
      {"unknown CA", httpsUrl, (TestPki() / "untrusted-ca.crt").string(), "00 X"},
      {"no extra CA", httpsUrl, "", "00 X"},
      {"CA file missing", httpsUrl, (tmp_ / "nothing.crt").string(), "00 X"},
      {"answer over 1 MiB", httpsUrl, ca, "00 " + std::string((1 << 20) + 1, 'A')},
      {"not a URL", "esto no es una URL", ca, "00 X"},
      {"other scheme", "ftp://127.0.0.1:" + closedPort + "/sincertificados", ca, "00 X"},
      {"plain HTTP to a TLS server", plainUrl, ca, "00 X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedEnv url("KALDOVEN_URL", c.url);
    // The optional lets either branch create the object while it still lives to the end of the
    // round.
    std::optional<ScopedEnv> caFile;
    if (c.caFile.empty()) {
      caFile.emplace("KALDOVEN_CAFILE", "");  // empty counts as unset
    } else {
      caFile.emplace("KALDOVEN_CAFILE", c.caFile);
    }
    server_.Answer(c.answer);
    EXPECT_EQ(U8(Run(source, target)), U8(k17));
    EXPECT_EQ(ReadFile(target), "previous");
  }
  // An answer of exactly 1 MiB is still read.
  server_.Answer("00 " + std::string((1 << 20) - 3, 'A'));
  // 3 bytes and 1,048,573 letters make exactly 1,048,576. The text is ASCII, so the result has as
  // many UTF-16 units as the answer had bytes.
  EXPECT_EQ(Run(source, target).size(), static_cast<size_t>(1 << 20));
}

TEST_F(VerificaScriptedTest, RedirectsAreNotFollowed) {
  const fs::path source = Container(Document(300));
  server_.Answer("", 302, "/elsewhere");
  // The redirect completes the exchange with an empty answer, so the line is 18, not the 17 of a
  // failed connection.
  EXPECT_EQ(U8(Run(source, tmp_ / "out.pdf")), U8(k18));
  EXPECT_EQ(server_.elsewhereHits(), 0);
}

TEST_F(VerificaScriptedTest, StalledServerGives17WithinTheStallTimeout) {
  Env("KALDOVEN_STALL_TIMEOUT", "2");
  const fs::path source = Container(Document(300));
  server_.Stall();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(U8(Run(source, tmp_ / "out.pdf")), U8(k17));
  // The bound is far above the 2 seconds set, so a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_FALSE(fs::exists(tmp_ / "out.pdf"));
}

TEST_F(VerificaTest, SilentPeerGives17WithinTheConnectTimeout) {
  // Accepts TCP connections (the kernel does) but never speaks TLS.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialisation leaves the port at 0, so the kernel picks a free one, and getsockname
  // reads it back for the URL.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(s, 4), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length), 0);
  Env("KALDOVEN_URL", "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/sincertificados");
  Env("KALDOVEN_CONNECT_TIMEOUT", "2");
  const fs::path source = Container(Document(300));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(U8(Run(source, tmp_ / "out.pdf")), U8(k17));
  // The default for connecting is 60 seconds, so finishing within 40 shows that the variable was
  // honoured.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  ::close(s);
}

TEST_F(VerificaTest, VerdictsOfVerifyd) {
  testing_support::Verifyd verifyd;
  Env("KALDOVEN_URL", verifyd.url());
  const std::string doc = Document(70000);
  // The same bytes as doc plus one more, the smallest change that a signature has to detect.
  const std::string changed = Document(70001);

  struct Case {
    std::string label, signer;
    bool changeDocument;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"person", "person", false, u"00 NOMBRE ROJO MARIA - NIF 00000000T"},
      {"entity", "entity", false, u"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T"},
      {"changed document", "person", true, k12},
      {"expired", "expired", false, k13},
      {"revoked", "revoked", false, k14},
      {"untrusted", "untrusted", false, k15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path source = tmp_ / (c.label + ".f64");
    const std::string sent = c.changeDocument ? changed : doc;
    // Signs doc but stores sent. The two differ only in the changed case, where the signature is
    // sound but belongs to another document.
    testing_support::WriteTestContainer(source, "f.pdf", sent, testing_support::SignDocument(doc, c.signer));
    const fs::path target = tmp_ / "out" / (c.label + ".pdf");
    EXPECT_EQ(U8(Run(source, target)), U8(c.expected));
    // The document that came in the container is written, even when the verdict is against it.
    EXPECT_EQ(ReadFile(target), sent);
  }

  // A signature that is not PKCS#7 at all.
  kaldoven::F64Container c;
  c.fileName = "f.pdf";
  c.documentBase64 = platform::text::Base64Encode(doc);
  // The text is valid Base64, so the container is accepted and the service is the one to reject
  // the signature with 16.
  c.signatureBase64 = platform::text::Base64Encode("no es una firma");
  ASSERT_TRUE(kaldoven::WriteContainer(tmp_ / "malformed.f64", c));
  EXPECT_EQ(U8(Run(tmp_ / "malformed.f64", tmp_ / "out" / "malformed.pdf")), U8(k16));
  EXPECT_EQ(ReadFile(tmp_ / "out" / "malformed.pdf"), doc);
}

// Names in a folder.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

// `kaldoven verifica` run by /bin/sh with `prefix` before it (limits, signals).
testing_support::CommandResult Command(const std::string& source, const std::string& target,
                                       const std::string& prefix = "") {
  // The prefix is not quoted because the shell has to interpret it. The two paths are quoted so
  // that blanks and odd bytes arrive unchanged.
  return RunCommand(prefix + Quote(KALDOVEN_COMMAND) + " verifica " + Quote(source) + " " + Quote(target));
}

// The document replaces the target only once complete, readable by its owner alone, and a link
// at the target is replaced, never written through.
TEST_F(VerificaScriptedTest, TheDocumentReplacesTheTargetWholePrivateAndNeverThroughALink) {
  const std::string doc = Document(100000);
  const fs::path source = Container(doc);
  server_.Answer("00 X");
  fs::create_directories(tmp_ / "out");
  const fs::path target = tmp_ / "out" / "doc.pdf";
  WriteFile(target, "old copy");
  ::chmod(target.c_str(), 0644);
  EXPECT_EQ(Run(source, target), u"00 X");
  EXPECT_EQ(ReadFile(target), doc);
  // The old file was readable by everyone. Mode 0600 shows that its permissions were not carried
  // over to the new one.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));

  WriteFile(tmp_ / "victim", "not the document's");
  fs::remove(target);
  fs::create_symlink(tmp_ / "victim", target);
  EXPECT_EQ(Run(source, target), u"00 X");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadFile(target), doc);
  EXPECT_EQ(ReadFile(tmp_ / "victim"), "not the document's");

  // A full disk (files limited to a few KiB): the 20 line, the old copy as it was, no leftovers.
  WriteFile(target, "old copy");
  // Ignoring SIGXFSZ, which exec passes on, makes a write beyond the limit fail with an error the
  // command can handle, where the signal would otherwise end it. The limit of 8 blocks is far
  // below the 100,000 bytes of the document.
  const auto full = Command(source.string(), target.string(), "trap '' XFSZ; ulimit -f 8; exec ");
  EXPECT_EQ(full.output, U8(k20) + "\n");
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(ReadFile(target), "old copy");
  // A partly written temporary file beside the target would appear in this list.
  EXPECT_EQ(Names(tmp_ / "out"), std::vector<std::string>{"doc.pdf"});
}

// A name that cannot cross the UTF-16 interface unchanged is refused, never turned into another
// file's name; a source that is not a regular file is refused at once.
TEST_F(VerificaScriptedTest, UnusableSourcesAndTargetsWriteNothing) {
  const fs::path source = Container(Document(1000));
  server_.Answer("00 X");
  fs::create_directories(tmp_ / "out");
  // The byte E9 followed by a dot is not valid UTF-8. Replacing it with a substitute character
  // would write to a name the caller never gave.
  const std::string notUtf8 = (tmp_ / "out" / "caf\xe9.pdf").string();
  const auto target = Command(source.string(), notUtf8);
  EXPECT_EQ(target.output, U8(k20) + "\n");
  EXPECT_EQ(target.exitCode, 1);
  const auto deeper = Command(source.string(), (tmp_ / "out" / "new\xe9" / "doc.pdf").string());
  EXPECT_EQ(deeper.output, U8(k20) + "\n");
  // Covers both calls: no file under an altered name, and no folder created on the way to the
  // deeper target.
  EXPECT_TRUE(Names(tmp_ / "out").empty());

  fs::copy_file(source, tmp_ / "caf\xe9.f64");
  const auto sourceName = Command((tmp_ / "caf\xe9.f64").string(), (tmp_ / "out" / "doc.pdf").string());
  EXPECT_EQ(sourceName.output, U8(k19) + "\n");
  EXPECT_TRUE(Names(tmp_ / "out").empty());

  // The same through the interface: an unpaired surrogate, or a NUL, in either name.
  const std::u16string lone(1, char16_t{0xDCE9});
  const std::u16string good = platform::text::Utf8ToUtf16(source.string());
  const std::u16string out = platform::text::Utf8ToUtf16((tmp_ / "out").string());
  EXPECT_EQ(kaldoven::Verifica(good, out + u"/caf" + lone + u".pdf"), k20);
  // The explicit length keeps the NUL inside the string. Without it the text would end at
  // "/a.pdf", a name that could be written.
  EXPECT_EQ(kaldoven::Verifica(good, out + std::u16string(u"/a.pdf\0b", 9)), k20);
  EXPECT_EQ(kaldoven::Verifica(good + lone, out + u"/doc.pdf"), k19);
  EXPECT_TRUE(Names(tmp_ / "out").empty());

  // A FIFO nobody writes to would block a plain open for ever.
  ASSERT_EQ(::mkfifo((tmp_ / "fifo.f64").c_str(), 0600), 0);
  const int hits = server_.hits();
  // timeout ends the command after 20 seconds, so a blocked open shows up as a wrong line and
  // status and does not hang the test run.
  const auto fifo = Command((tmp_ / "fifo.f64").string(), (tmp_ / "out" / "doc.pdf").string(), "timeout 20 ");
  EXPECT_EQ(fifo.output, U8(k19) + "\n");
  EXPECT_EQ(fifo.exitCode, 1);
  EXPECT_EQ(server_.hits(), hits);
}

// The command prints the line and exits 0 only for "00".
TEST_F(VerificaTest, CommandPrintsTheLineAndReportsSuccessByItsExitStatus) {
  testing_support::Verifyd verifyd;
  Env("KALDOVEN_URL", verifyd.url());
  const std::string doc = Document(1000);
  const fs::path good = Container(doc, "person", "good.f64");
  const fs::path bad = Container(doc, "revoked", "bad.f64");
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int status;
  };
  // The third case omits the target: nothing is printed on standard output and the status is 2,
  // apart from the 1 of a rejected signature.
  const std::vector<Case> cases = {
      {{good.string(), (tmp_ / "g.pdf").string()}, "00 NOMBRE ROJO MARIA - NIF 00000000T\n", 0},
      {{bad.string(), (tmp_ / "b.pdf").string()}, U8(k14) + "\n", 1},
      {{good.string()}, "", 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KALDOVEN_COMMAND, "verifica"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing_support::Child child(argv, tmp_ / "stderr.txt");
    const std::string line = child.ReadLine();
    // ReadLine gives the line without its ending, which is put back here; an empty result stands
    // for no output.
    EXPECT_EQ(line.empty() ? "" : line + "\n", c.output);
    int status = 0;
    // The child has to be waited for before its exit status can be read, and before the document
    // is checked below.
    ASSERT_EQ(::waitpid(child.pid(), &status, 0), child.pid());
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
  EXPECT_EQ(ReadFile(tmp_ / "g.pdf"), doc);
}

}  // namespace
