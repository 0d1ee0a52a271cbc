// verifyd as a process: bad input never brings it down, request size is bounded, one log line per
// request without document content, and bad options are refused.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/text/codecs.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TestPki;

std::string Body(std::string_view document, std::string_view signature) {
  // Base64 may contain a plus sign, which form decoding would turn into a space, so the values
  // must be escaped before they are sent.
  return platform::text::FormUrlEncode(
      "HID=ZUBRINOC&NIE=&NIR=&TXT=" + platform::text::Base64Encode(document) +
      "&FIR=" + platform::text::Base64Encode(signature) + "&FIN=F");
}

TEST(VerifydTest, SurvivesBadRequestsAndLogsOneLineEach) {
  testing_support::TempDir tmp;
  const auto log = tmp / "verifyd.log";
  // The limit lies between the sizes used below: the largest junk body is 4 + 100000 + 5 + 50000 =
  // 150009 bytes and must be read, while the one of 300000 must not.
  testing_support::Verifyd verifyd(log, {"--max-request-bytes", "200000"});

  httplib::SSLClient client("127.0.0.1", verifyd.port());
  client.set_ca_cert_path((TestPki() / "ca.crt").c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(60, 0);
  client.set_write_timeout(60, 0);
  const char* form = "application/x-www-form-urlencoded";

  const std::string doc = "CONTENIDO-RESERVADO de la factura";
  const std::string good = Body(doc, testing_support::SignDocument(doc, "person"));
  // Counts what is sent, refused requests included, because the log must end with exactly this
  // many lines. A request added to this test has to increment it.
  int requests = 0;

  const std::vector<std::string> junk = {
      "",
      "%",
      "TXT=&FIR=",
      "TXT%3D%26FIR%3D",
      std::string(150000, '\xff'),
      "TXT=" + std::string(100000, '=') + "&FIR=" + std::string(50000, '%'),
  };
  // The verdict travels in the body, not in the HTTP status: an unreadable request is still
  // answered with 200, and its text starts with code 16.
  for (const auto& body : junk) {
    const auto res = client.Post("/sincertificados", body, form);
    ++requests;
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body.substr(0, 3), "16 ");
  }

  // Too large: refused, and the service carries on.
  const auto big = client.Post("/sincertificados", std::string(300000, 'A'), form);
  ++requests;
  // The refusal may arrive as an error status or as a broken connection while the body is still
  // being sent, so only a 200 counts as a failure.
  EXPECT_FALSE(big && big->status == 200);
  // A new client, because the server ends the connection on which it refused a request.
  httplib::SSLClient fresh("127.0.0.1", verifyd.port());
  fresh.set_ca_cert_path((TestPki() / "ca.crt").c_str());
  fresh.enable_server_certificate_verification(true);

  const auto other = fresh.Get("/sincertificados");
  ++requests;
  ASSERT_TRUE(other);
  EXPECT_NE(other->status, 200);
  // A line break in the (decoded) path must not split the log line.
  const auto split = fresh.Post("/x%0Ay%0D", "", form);
  ++requests;
  ASSERT_TRUE(split);
  EXPECT_EQ(split->status, 404);

  const auto ok = fresh.Post("/sincertificados", good, form);
  ++requests;
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, "00 NOMBRE ROJO MARIA - NIF 00000000T\r\n");
  EXPECT_EQ(ok->get_header_value("Content-Type"), "text/plain; charset=windows-1252");
  EXPECT_TRUE(verifyd.process().Running());

  // The log is written by the service's threads; the last request's line may lag a moment.
  std::string text;
  // Waits at most 600 x 50 ms = 30 s and stops once enough lines are there. The comparison is >=
  // so that surplus lines also end the wait and then fail the exact count below.
  for (int i = 0; i < 600; ++i) {
    text = ReadFile(log);
    if (std::count(text.begin(), text.end(), '\n') >= requests) break;
    ::usleep(50000);
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), requests) << text;
  EXPECT_EQ(text.find("CONTENIDO"), std::string::npos);
  // The first 16 Base64 characters stand for the first 12 bytes of the document, CONTENIDO-RE, so
  // this finds the document logged in its encoded form, which the plain search above would miss.
  EXPECT_EQ(text.find(platform::text::Base64Encode(doc).substr(0, 16)), std::string::npos);
  EXPECT_EQ(text.find("ROJO"), std::string::npos);
  // The verdict is logged, so the searches above did not pass merely because the log was empty.
  EXPECT_NE(text.find("code=00"), std::string::npos);
}

TEST(VerifydTest, RefusesBadOptions) {
  testing_support::TempDir tmp;
  const std::string pki = TestPki().string();
  const std::string cert = pki + "/server.crt", key = pki + "/server.key", ca = pki + "/ca.crt";
  // Keeps a port occupied until the test ends, for the last case below.
  testing_support::Verifyd running(tmp / "running.log");
  const std::string taken = "127.0.0.1:" + std::to_string(running.port());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 is for a command line that is wrong in itself: no --trust, an address without a port,
  // a port above 65535, an unknown option. Status 1 is for well-formed options that fail when put
  // to use: a missing trust file, a key that does not belong to the certificate, a port already
  // taken. Port 0 lets the system choose a free one, so those cases cannot fail on the address.
  const std::vector<Case> cases = {
      {{"--help"}, 0},
      {{"--cert", cert, "--key", key}, 2},
      {{"--cert", cert, "--key", key, "--trust", ca, "--listen", "127.0.0.1"}, 2},
      {{"--cert", cert, "--key", key, "--trust", ca, "--listen", "127.0.0.1:99999"}, 2},
      {{"--cert", cert, "--key", key, "--trust", ca, "--bogus", "1"}, 2},
      {{"--cert", cert, "--key", key, "--trust", (tmp / "none.pem").string(), "--listen", "127.0.0.1:0"}, 1},
      {{"--cert", ca, "--key", key, "--trust", ca, "--listen", "127.0.0.1:0"}, 1},
      {{"--cert", cert, "--key", key, "--trust", ca, "--listen", taken}, 1},  // port in use
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KALDOVEN_VERIFYD};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.back());
    testing_support::Child child(argv, tmp / "stderr.txt");
    int status = 0;
    // Blocks until the child ends, so a verifyd that accepted the options and began to serve would
    // hang the test here.
    ASSERT_EQ(::waitpid(child.pid(), &status, 0), child.pid());
    // Tells a normal exit from death by a signal, for which the exit status below would mean
    // nothing.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
  }
}

}  // namespace
