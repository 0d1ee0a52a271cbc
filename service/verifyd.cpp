// verifyd: a local stand-in for the verification web service, for tests and demonstrations.
//   verifyd --cert FILE --key FILE --trust PATH [--trust PATH...] [--crl PATH...]
//           [--listen HOST:PORT] [--max-request-bytes N]
// Port 0 picks a free port. Once listening it prints "listening on HOST:PORT" on stdout.
#include <malloc.h>
#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server.h"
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

// Raises the soft limit on open descriptors to the hard one: each peer holds one.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The server certificate and key; false when they cannot be used together.
bool SetUpTls(boost::asio::ssl::context& tls, const Options& options) {
  SSL_CTX* ctx = tls.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Idle peers keep no record buffers, and the session cache stays small.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_sess_set_cache_size(ctx, 1024);
  boost::system::error_code ec;
  tls.use_certificate_chain_file(options.cert, ec);
  if (!ec) tls.use_private_key_file(options.key, boost::asio::ssl::context::pem, ec);
  return !ec && SSL_CTX_check_private_key(ctx) == 1;
}

// Every few seconds, hands the allocator's free pages back to the system: after a burst of
// connections or large requests the threads' heaps would otherwise keep them.
class ReturnFreedMemory {
 public:
  explicit ReturnFreedMemory(boost::asio::io_context& io) : timer_(io) { Wait(); }

 private:
  void Wait() {
    timer_.expires_after(std::chrono::seconds(2));
    timer_.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      malloc_trim(0);
      Wait();
    });
  }
  boost::asio::steady_timer timer_;
};

// Runs the connections until the service is stopped. A handler that throws (out of memory, say)
// costs its own connection, not the service.
void Run(boost::asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "verifyd: %s\n", e.what());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A peer that hangs up while its answer is written must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  if (const int status = ParseOptions(argc, argv, options); status != 0) return status < 0 ? 0 : status;
  RaiseDescriptorLimit();
  // Large requests' memory goes straight back to the system when they are done, whatever sizes
  // came before (the adaptive threshold would keep later ones on the heap).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);

  std::unique_ptr<verifyd::TrustStore> trust;
  try {
    trust = std::make_unique<verifyd::TrustStore>(verifyd::TrustStore::Load(options.trust, options.crls));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "verifyd: %s\n", e.what());
    return 1;
  }

  boost::asio::ssl::context tls(boost::asio::ssl::context::tls_server);
  if (!SetUpTls(tls, options)) {
    std::fputs("verifyd: cannot use the server certificate and key\n", stderr);
    return 1;
  }

  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  boost::asio::io_context io(static_cast<int>(threads));
  boost::asio::thread_pool checks(threads);
  verifyd::Limits limits;
  limits.maxBodyBytes = options.maxRequestBytes;
  verifyd::Server server(io, tls, *trust, checks, limits);
  unsigned short port = 0;
  try {
    port = server.Listen(options.host, static_cast<unsigned short>(options.port));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "verifyd: cannot listen on %s: %s\n", options.host.c_str(), e.what());
    return 1;
  }
  server.Start();
  ReturnFreedMemory trimmer(io);
  std::printf("listening on %s:%d\n", options.host.c_str(), port);
  std::fflush(stdout);

  std::vector<std::thread> runners;
  for (unsigned i = 1; i < threads; ++i) runners.emplace_back([&io] { Run(io); });
  Run(io);
  for (auto& t : runners) t.join();
  return 0;
}
