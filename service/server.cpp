#include "server.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace verifyd {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using boost::system::error_code;

struct Server::Shared {
  net::ssl::context& tls;
  const TrustStore& trust;
  net::thread_pool& checks;
  Limits limits;
  Deadlines deadlines;
};

namespace {

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// Control characters of a peer-chosen text as '?', so a request stays one log line.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// The largest piece of a request held unparsed: a header, or one chunk's size line, fits in it.
constexpr size_t kReadBuffer = 64 * 1024;

// One connection: TLS handshake, then requests one after another until an answer ends it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<const Server::Shared> shared)
      : shared_(std::move(shared)), stream_(std::move(socket), shared_->tls), buffer_(kReadBuffer) {
    error_code ec;
    const auto remote = stream_.next_layer().socket().remote_endpoint(ec);
    if (!ec) peer_ = remote.address().to_string();
  }

  void Start() {
    Tcp().expires_after(shared_->deadlines.handshake);
    stream_.async_handshake(net::ssl::stream_base::server, [self = shared_from_this()](error_code ec) {
      if (!ec) self->ReadHeader();
    });
  }

 private:
  beast::tcp_stream& Tcp() { return stream_.next_layer(); }

  void ReadHeader() {
    parser_.emplace();
    Configure(*parser_, shared_->limits);
    Tcp().expires_after(shared_->deadlines.header);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(error_code ec) {
    if (ec) return Failed(ec);
    if (const int status = Screen(*parser_, shared_->limits); status != 0) return Refuse(status);
    if (!WantsContinue(*parser_) || parser_->is_done()) return StartBody();
    Tcp().expires_after(shared_->deadlines.write);
    net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                     [self = shared_from_this()](error_code ec, size_t) {
                       if (!ec) self->StartBody();
                     });
  }

  void StartBody() {
    // Reads are as large as the room in the buffer: room for large ones while a body comes in.
    buffer_.reserve(kReadBuffer);
    bodyStart_ = std::chrono::steady_clock::now();
    ReadBody();
  }

  // The deadline grows with the bytes received, from a fixed start: a trickle runs out of time.
  void ReadBody() {
    if (parser_->is_done()) return Check();
    const auto& d = shared_->deadlines;
    const auto received = parser_->get().body().size();
    Tcp().expires_at(bodyStart_ + d.bodyGrace +
                     std::chrono::microseconds(received * 1000000 / d.minBodyBytesPerSecond));
    http::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
      if (ec) return self->Failed(ec);
      self->ReadBody();
    });
  }

  // A read that ended without a whole request: framing errors are refused, a peer that went away
  // or ran out of time is let go (a timed-out socket is closed already).
  void Failed(error_code ec) {
    if (const int status = StatusForParseError(*parser_, ec); status != 0) return Refuse(status);
    if (ec == beast::error::timeout && parser_->got_some()) Log(408, "-", BodyBytes());
  }

  void Refuse(int status) {
    Log(status, "-", BodyBytes());
    Send(Response(status, RefusalBody(status), true), false);
  }

  // The check runs on its own pool, so a large request never stalls other connections' I/O.
  // Nothing else touches the session meanwhile: no read, write or timer is pending.
  void Check() {
    Tcp().expires_never();
    checked_ = BodyBytes();
    net::post(shared_->checks, [self = shared_from_this()] {
      std::string answer;
      auto& body = self->parser_->get().body();
      try {
        answer = AnswerText(CheckRequest(body, self->shared_->trust));
      } catch (...) {
        answer = AnswerText({kInternal, {}});
      }
      std::string().swap(body);  // a large request's memory goes back before the answer
      net::post(self->stream_.get_executor(), [self, answer = std::move(answer)] { self->Answer(answer); });
    });
  }

  void Answer(const std::string& answer) {
    Log(200, answer.substr(0, 2), checked_);
    buffer_.shrink_to_fit();  // an idle connection keeps no read room
    const bool keepAlive = parser_->keep_alive();
    Send(Response(200, answer, !keepAlive), keepAlive);
  }

  void Send(std::string response, bool keepAlive) {
    out_ = std::move(response);
    Tcp().expires_after(shared_->deadlines.write);
    net::async_write(stream_, net::buffer(out_),
                     [self = shared_from_this(), keepAlive](error_code ec, size_t) {
                       if (ec) return;
                       if (keepAlive) return self->ReadHeader();
                       self->Linger();
                     });
  }

  // After the last answer: stop sending, then read and drop what the peer still sends for a
  // moment, so that it reads the answer rather than a reset caused by unread bytes.
  void Linger() {
    parser_.reset();
    buffer_.clear();
    error_code ignored;
    Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
    Tcp().expires_after(shared_->deadlines.linger);
    Drain();
  }

  void Drain() {
    Tcp().async_read_some(net::buffer(scratch_), [self = shared_from_this()](error_code ec, size_t) {
      if (!ec) return self->Drain();
      self->Tcp().close();
    });
  }

  std::string BodyBytes() const {
    return parser_->is_header_done() ? std::to_string(parser_->get().body().size()) : "-";
  }

  // One line per request: who, what, how it ended, the body's decoded size; never any of the
  // document.
  void Log(int status, std::string_view code, const std::string& bytes) const {
    const auto& request = parser_->get();
    const std::string method = Printable(View(request.method_string()));
    const std::string target = Printable(View(request.target()));
    std::fprintf(stderr, "%s %s %s %s %d code=%s bytes=%s\n", Now().c_str(), peer_.c_str(),
                 method.empty() ? "-" : method.c_str(), target.empty() ? "-" : target.c_str(), status,
                 Printable(code).c_str(), bytes.c_str());
  }

  std::shared_ptr<const Server::Shared> shared_;
  beast::ssl_stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::chrono::steady_clock::time_point bodyStart_;
  std::string checked_;  // the checked body's size, for the log
  std::string out_;
  std::string peer_ = "-";
  std::array<char, 16 * 1024> scratch_;
};

}  // namespace

Server::Server(net::io_context& io, net::ssl::context& tls, const TrustStore& trust, net::thread_pool& checks,
               const Limits& limits, const Deadlines& deadlines)
    : io_(io),
      acceptor_(io),
      retry_(io),
      shared_(std::make_shared<Shared>(Shared{tls, trust, checks, limits, deadlines})) {}

unsigned short Server::Listen(const std::string& host, unsigned short port) {
  tcp::resolver resolver(io_);
  const auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::passive);
  const tcp::endpoint endpoint = results.begin()->endpoint();
  acceptor_.open(endpoint.protocol());
  // Reuse of a port in TIME_WAIT only: no SO_REUSEPORT, so a port in use stays an error.
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(4096);  // the kernel caps it at net.core.somaxconn
  return acceptor_.local_endpoint().port();
}

void Server::Start() {
  Accept();
}

void Server::Accept() {
  acceptor_.async_accept(net::make_strand(io_), [this](error_code ec, tcp::socket socket) {
    if (!ec) {
      error_code ignored;
      // Answers leave at once, not after the peer's delayed acknowledgement.
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<Session>(std::move(socket), shared_)->Start();
      return Accept();
    }
    if (ec == net::error::operation_aborted) return;
    // Out of descriptors or memory: pause instead of spinning, the backlog holds the peers.
    retry_.expires_after(std::chrono::milliseconds(50));
    retry_.async_wait([this](error_code) { Accept(); });
  });
}

}  // namespace verifyd
