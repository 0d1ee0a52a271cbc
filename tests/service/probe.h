// Probing verifyd from outside, for tests and the stress tool: a TLS client that sends exactly the
// bytes it is given (below the level of an HTTP library), and the service's resident memory.
#pragma once

#include <openssl/ssl.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace testing_support {

// A TCP connection to 127.0.0.1:port with 10 s send and receive time-outs; -1 on failure.
int ConnectLoopback(int port);

class TlsClient {
 public:
  // Connects and completes the handshake, trusting `caFile`; connected() tells whether it worked.
  TlsClient(int port, const std::string& caFile);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  bool connected() const { return ssl_ != nullptr; }
  // False once the connection is gone.
  bool Send(std::string_view bytes);
  // What the server sends within `seconds`, stopping early once `until` has arrived or the
  // server has closed the connection.
  std::string Read(double seconds, std::string_view until = {});
  bool closed() const { return closed_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool closed_ = false;
};

// The resident memory of process `pid` in KiB; -1 when it cannot be read.
long ResidentKiB(pid_t pid);

}  // namespace testing_support
