// verifyd: a local stand-in for the verification web service, for tests and demonstrations.
//   verifyd --cert FILE --key FILE --trust PATH [--trust PATH...] [--crl PATH...]
//           [--listen HOST:PORT] [--max-request-bytes N]
// Port 0 picks a free port. Once listening it prints "listening on HOST:PORT" on stdout.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "verify.h"

namespace {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8443;
  std::string cert;
  std::string key;
  std::vector<std::string> trust;
  std::vector<std::string> crls;
  size_t maxRequestBytes = 64u << 20;
};

void Usage(std::FILE* out) {
  std::fputs(
      "usage: verifyd --cert FILE --key FILE --trust PATH [--trust PATH...] [--crl PATH...]\n"
      "               [--listen HOST:PORT] [--max-request-bytes N]\n"
      "Answers POST /sincertificados over HTTPS. --trust and --crl take a PEM/DER file or a folder.\n"
      "--listen defaults to 127.0.0.1:8443; port 0 picks a free port. Requests larger than\n"
      "--max-request-bytes (default 64 MiB) are refused.\n",
      out);
}

bool ParseListen(std::string_view text, Options& options) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string host(text.substr(0, colon));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  const std::string port(text.substr(colon + 1));
  const long value = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  options.host = host;
  options.port = static_cast<int>(value);
  return true;
}

// 0 to run, otherwise the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return -1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "verifyd: %s needs a value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    if (arg == "--listen") {
      if (!ParseListen(value, options)) {
        std::fprintf(stderr, "verifyd: bad --listen '%s' (HOST:PORT)\n", value);
        return 2;
      }
    } else if (arg == "--cert") {
      options.cert = value;
    } else if (arg == "--key") {
      options.key = value;
    } else if (arg == "--trust") {
      options.trust.emplace_back(value);
    } else if (arg == "--crl") {
      options.crls.emplace_back(value);
    } else if (arg == "--max-request-bytes") {
      char* end = nullptr;
      const unsigned long long n = std::strtoull(value, &end, 10);
      if (*end != '\0' || n == 0) {
        std::fprintf(stderr, "verifyd: bad --max-request-bytes '%s'\n", value);
        return 2;
      }
      options.maxRequestBytes = static_cast<size_t>(n);
    } else {
      std::fprintf(stderr, "verifyd: unknown option %s\n", argv[i - 1]);
      Usage(stderr);
      return 2;
    }
  }
  if (options.cert.empty() || options.key.empty() || options.trust.empty()) {
    std::fputs("verifyd: --cert, --key and --trust are required\n", stderr);
    Usage(stderr);
    return 2;
  }
  return 0;
}

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Control characters of a peer-chosen text (a decoded path may hold line breaks) as '?', so a
// request stays one log line.
std::string Printable(std::string text) {
  for (auto& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// One line per request: who, what, how it ended; never any of the document.
void LogRequest(const httplib::Request& req, const httplib::Response& res) {
  std::string code = "-";
  if (res.status == 200 && res.body.size() >= 2) code = Printable(res.body.substr(0, 2));
  const std::string bytes = req.get_header_value("Content-Length");
  std::fprintf(stderr, "%s %s %s %s %d code=%s bytes=%s\n", Now().c_str(), req.remote_addr.c_str(),
               Printable(req.method).c_str(), Printable(req.path).c_str(), res.status, code.c_str(),
               bytes.empty() ? "-" : Printable(bytes).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that hangs up while its answer is written must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (const int status = ParseOptions(argc, argv, options); status != 0) return status < 0 ? 0 : status;

  std::unique_ptr<verifyd::TrustStore> trust;
  try {
    trust = std::make_unique<verifyd::TrustStore>(verifyd::TrustStore::Load(options.trust, options.crls));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "verifyd: %s\n", e.what());
    return 1;
  }

  httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
  if (!server.is_valid()) {
    std::fputs("verifyd: cannot use the server certificate and key\n", stderr);
    return 1;
  }
  // The library's default also sets SO_REUSEPORT, which lets a second verifyd bind a port that is
  // already taken; a busy port must be an error.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_payload_max_length(options.maxRequestBytes);
  server.set_read_timeout(std::chrono::seconds(60));
  server.set_write_timeout(std::chrono::seconds(60));
  server.set_logger(LogRequest);
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 200;
    res.set_content(verifyd::AnswerText({verifyd::kInternal, {}}), "text/plain; charset=windows-1252");
  });
  // Read through a content reader: the library's own form parsing caps form bodies at a few KiB.
  server.Post("/sincertificados", [&trust, &options](const httplib::Request& req, httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
    std::string body;
    verifyd::Verdict verdict;
    try {
      // Room for the announced body at once (the library has already refused larger ones).
      const auto announced = req.get_header_value<uint64_t>("Content-Length");
      body.reserve(static_cast<size_t>(std::min<uint64_t>(announced, options.maxRequestBytes)));
      const bool whole = reader([&body](const char* data, size_t length) {
        body.append(data, length);
        return true;
      });
      if (!whole) return;  // too large or cut short: the library answers with an error status
      verdict = verifyd::CheckRequest(body, *trust);
    } catch (...) {
      verdict = {verifyd::kInternal, {}};
    }
    res.set_content(verifyd::AnswerText(verdict), "text/plain; charset=windows-1252");
  });

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.host);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(options.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "verifyd: cannot listen on %s\n", options.host.c_str());
    return 1;
  }
  std::printf("listening on %s:%d\n", options.host.c_str(), port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
