// verifyd's HTTPS server: asynchronous connections under deadlines, so that slow or idle peers
// cost memory but hold no thread, and the checks run on a pool of their own.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <string>

#include "http_framing.h"
#include "verify.h"

namespace verifyd {

// How long a peer may take; none of them restarts with each byte.
struct Deadlines {
  std::chrono::seconds handshake{10};  // from accepting the connection to the end of the TLS handshake
  std::chrono::seconds header{10};     // for a request's whole header, from the moment it is awaited
  std::chrono::seconds bodyGrace{10};  // a body may take this long plus its size at the minimum rate
  size_t minBodyBytesPerSecond = 64 * 1024;
  std::chrono::seconds write{10};  // for an answer to leave
  std::chrono::seconds linger{2};  // reading what a peer still sends after the last answer
};

class Server {
 public:
  // `io` runs the connections; `checks` runs the signature checks. All must outlive the server.
  Server(boost::asio::io_context& io, boost::asio::ssl::context& tls, const TrustStore& trust,
         boost::asio::thread_pool& checks, const Limits& limits, const Deadlines& deadlines = {});

  // Binds and listens (backlog of at least 1024); returns the port. Throws boost::system::system_error.
  unsigned short Listen(const std::string& host, unsigned short port);

  // Starts accepting connections on the io_context.
  void Start();

  struct Shared;

 private:
  void Accept();

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace verifyd
