/*
 * Opens TLS connections to a local port and reads a process's memory from /proc. The constructor
 * connects and shakes hands under the 10 s time-outs, then shortens the receive time-out so that
 * Read can watch its own deadline. A null `ssl_` marks a failed connection, and Send and Read both
 * test it first. Client contexts are shared by all connections that name the same CA file.
 */
#include "probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

namespace testing_support {
namespace {

// One client context per CA file, made on first use and kept for the process.
SSL_CTX* Context(const std::string& caFile) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>> contexts;
  std::lock_guard lock(mutex);
  // The entry starts out null and is filled under the same lock, so no other thread sees it
  // unfinished.
  auto [it, added] = contexts.try_emplace(caFile, nullptr, SSL_CTX_free);
  if (added) it->second.reset(SSL_CTX_new(TLS_client_method()));
  SSL_CTX* ctx = it->second.get();
  if (added) {
    SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);  // a close without close_notify is an end
  }
  return ctx;
}

}  // namespace

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TlsClient::TlsClient(int port, const std::string& caFile) : fd_(ConnectLoopback(port)) {
  if (fd_ < 0) return;
  ssl_ = SSL_new(Context(caFile));
  SSL_set_fd(ssl_, fd_);
  if (SSL_connect(ssl_) != 1) {
    // Freeing the session leaves the socket open, since SSL_set_fd does not pass on ownership; the
    // destructor closes it.
    SSL_free(ssl_);
    ssl_ = nullptr;
    ERR_clear_error();
    return;
  }
  timeval tick{0, 100000};  // Read() checks its own deadline between short waits
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
}

TlsClient::~TlsClient() {
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (fd_ >= 0) ::close(fd_);
}

bool TlsClient::Send(std::string_view bytes) {
  while (ssl_ != nullptr && !bytes.empty()) {
    // SSL_write takes an int, so larger input goes out in pieces of at most 1 MiB.
    const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ssl_ != nullptr;
}

std::string TlsClient::Read(double seconds, std::string_view until) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::string text;
  char buffer[16384];
  // The whole text is searched each time because `until` may arrive split over two reads.
  while (ssl_ != nullptr && !closed_ && Clock::now() < end &&
         (until.empty() || text.find(until) == std::string::npos)) {
    const int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n > 0) {
      // One read may bring more than `until`; what follows it is returned too.
      text.append(buffer, static_cast<size_t>(n));
    } else if (SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) {
      closed_ = true;
    }
    ERR_clear_error();
  }
  return text;
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number follows the six characters of "VmRSS:"; stol skips the blanks before it and stops
    // at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace testing_support
