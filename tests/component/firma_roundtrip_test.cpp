// The product's round trip: a container that FIRMA wrote is accepted by VERIFICA through the local
// verification service, which names the signer; a changed document is refused.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "container.h"
#include "firma.h"
#include "firma_fixture.h"
#include "platform/text/codecs.h"
#include "platform/text/utf.h"
#include "verifica.h"

// Signs documents with Firma and passes the container to Verifica, which asks a verifyd process
// started for the test. Each test first starts the service, asserts that it got a port and points
// the environment at it through Ask, since Verifica takes no address as an argument. Both calls
// must then return the same line, so the signer named on checking is the one named on signing. One
// test signs from a folder of PKCS#12 files and also alters the container; the other signs from a
// locked database and from a token.
extern char** environ;

namespace {

using namespace firma_test;

// verifyd on a free loopback port, stopped when the test ends.
class Verifyd {
 public:
  Verifyd() {
    const std::string pki = PkiDir().string();
    const std::vector<std::string> args = {VERIFYD_COMMAND,     "--listen", "127.0.0.1:0",       "--cert",
                                           pki + "/server.crt", "--key",    pki + "/server.key", "--trust",
                                           pki + "/ca.crt",     "--crl",    pki + "/ca.crl"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The close-on-exec flag keeps both pipe ends out of the child except for the copy that
    // adddup2 puts on its standard output. The parent must close its own write end before reading,
    // or a child that dies early would never produce an end of file.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // pid_ has no dependable value after a failed spawn, so it goes back to -1, which the reading
    // loop and the destructor both test.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);

    // "listening on 127.0.0.1:PORT"; a generous wait for a loaded machine.
    std::string line;
    pollfd pfd{fds[0], POLLIN, 0};
    // The line may arrive in several pieces, so reading goes on until a newline. The 60000
    // milliseconds limit each wait, not the whole loop.
    while (pid_ > 0 && line.find('\n') == std::string::npos && ::poll(&pfd, 1, 60000) > 0) {
      char buffer[256];
      const auto n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    const auto colon = line.rfind(':');
    if (line.starts_with("listening on ") && colon != std::string::npos)
      port_ = std::atoi(line.c_str() + colon + 1);
  }
  ~Verifyd() {
    // The guard matters because kill with -1 addresses every process the user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  // A copy would stop and wait for the same process twice.
  Verifyd(const Verifyd&) = delete;
  Verifyd& operator=(const Verifyd&) = delete;

  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class RoundTripTest : public TempDirTest {
 protected:
  // VERIFICA asks `service`.
  void Ask(const Verifyd& service) {
    ::setenv("KALDOVEN_URL",
             ("https://127.0.0.1:" + std::to_string(service.port()) + "/sincertificados").c_str(), 1);
    ::setenv("KALDOVEN_CAFILE", (PkiDir() / "ca.crt").c_str(), 1);
  }
};

TEST_F(RoundTripTest, VerificaAcceptsWhatFirmaSigned) {
  Verifyd service;
  ASSERT_GT(service.port(), 0) << "verifyd did not start";
  Ask(service);
  FillStore({{"a.p12", "person.p12"}, {"b.p12", "entity.p12"}});

  std::string bytes = "%PDF-1.4\n";
  // 31 is odd, so any 256 consecutive values of i yield all 256 byte values, zero included.
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 31) % 256);
  WriteFile(dir_ / "factura.pdf", bytes);
  const auto u16 = [](const fs::path& p) { return platform::text::Utf8ToUtf16(p.string()); };

  const struct {
    const char16_t* certificado;
    std::u16string line;
  } cases[] = {
      {u"00000000T", u"00 NOMBRE ROJO MARIA - NIF 00000000T"},
      {u"X0000000X", u"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T"},
  };
  for (const auto& c : cases) {
    const fs::path container = dir_ / "firmado.f64";
    const fs::path document = dir_ / "out" / "factura.pdf";
    // Without this, the second case could compare a document left by the first.
    fs::remove_all(dir_ / "out");
    ASSERT_EQ(kaldoven::Firma(u16(dir_ / "factura.pdf"), c.certificado, u16(container)), c.line);
    EXPECT_EQ(kaldoven::Verifica(u16(container), u16(document)), c.line);
    EXPECT_EQ(ReadFile(document), bytes);

    // The same signature over a changed document is refused by the service.
    auto changed = kaldoven::ReadContainer(container).value();
    // Flipping the same bit twice restores bytes, which the next case compares against.
    bytes[100] ^= 1;
    changed.documentBase64 = platform::text::Base64Encode(bytes);
    bytes[100] ^= 1;
    ASSERT_TRUE(kaldoven::WriteContainer(container, changed));
    EXPECT_TRUE(kaldoven::Verifica(u16(container), u16(document)).starts_with(u"12 ")) << "changed document";
  }
}

TEST_F(RoundTripTest, VerificaAcceptsWhatTheDatabaseAndTheTokenSigned) {
  Verifyd service;
  ASSERT_GT(service.port(), 0) << "verifyd did not start";
  Ask(service);
  UseTokens("tokens");
  WriteFile(dir_ / "factura.pdf", "%PDF-1.4\nfactura\n");
  const auto u16 = [](const fs::path& p) { return platform::text::Utf8ToUtf16(p.string()); };

  const struct {
    std::string database, module, secret;
    const char16_t* certificado;
    std::u16string line;
  } cases[] = {
      {(StoresDir() / "nss-locked").string(), "", "clave", u"X0000000X",
       u"00 ENTIDAD ACME - CIF X0000000X - NOMBRE ROJO MARIA - NIF 00000000T"},
      {"", kSoftHsmModule, "1234", u"ROJO MARI", u"00 NOMBRE ROJO MARIA - NIF 00000000T"},
  };
  // Each case empties the other store's variable, so the database signs in the first and the token
  // in the second.
  for (const auto& c : cases) {
    ::setenv("KALDOVEN_NSS_DB", c.database.c_str(), 1);
    ::setenv("KALDOVEN_PKCS11_MODULE", c.module.c_str(), 1);
    ::setenv("KALDOVEN_ASKPASS", MakeAskpass(c.secret + "\\n").c_str(), 1);
    const fs::path container = dir_ / "firmado.f64";
    ASSERT_EQ(kaldoven::Firma(u16(dir_ / "factura.pdf"), c.certificado, u16(container)), c.line);
    EXPECT_EQ(kaldoven::Verifica(u16(container), u16(dir_ / "out" / "factura.pdf")), c.line);
  }
}

}  // namespace
