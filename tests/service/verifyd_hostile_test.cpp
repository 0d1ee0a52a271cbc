// verifyd against hostile peers over real TLS on loopback: slow and idle connections hold no
// one else up and run out of time whatever they trickle; framing errors and refusals end the
// connection; the size limits hold however a body is framed; memory goes back afterwards.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/codecs.h"
#include "probe.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::TestPki;

std::string Body(std::string_view document, std::string_view signature) {
  return platform::text::FormUrlEncode(
      "HID=ZUBRINOC&NIE=&NIR=&TXT=" + platform::text::Base64Encode(document) +
      "&FIR=" + platform::text::Base64Encode(signature) + "&FIN=F");
}

int Connect(int port) {
  const int fd = testing_support::ConnectLoopback(port);
  if (fd < 0) throw std::runtime_error("cannot connect");
  return fd;
}

// Whether the peer has closed `fd` (EOF or reset), without consuming application data.
bool PeerClosed(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// A TLS connection to verifyd, or an exception that ends the test.
class RawClient : public testing_support::TlsClient {
 public:
  explicit RawClient(int port) : TlsClient(port, (TestPki() / "ca.crt").string()) {
    if (!connected()) throw std::runtime_error("TLS handshake failed");
  }
};

int Status(std::string_view answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(std::string(answer.substr(9, 3)).c_str()) : -1;
}

size_t Count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Post(std::string_view body, std::string_view extraHeaders = {}) {
  return "POST /sincertificados HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\n" +
         std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

std::string Chunked(std::string_view body, size_t piece) {
  std::string out;
  char size[32];
  for (size_t at = 0; at < body.size(); at += piece) {
    const auto part = body.substr(at, piece);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size;
    out += part;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Enough descriptors for this process's side of many connections.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

class VerifydHostileTest : public ::testing::Test {
 protected:
  // Writing to a connection the server has closed is expected here.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  static constexpr size_t kLimit = 200000;
  testing_support::TempDir tmp_;
  testing_support::Verifyd verifyd_{tmp_ / "verifyd.log", {"--max-request-bytes", std::to_string(kLimit)}};
  const std::string doc_ = "%PDF-1.4 factura\n";
  const std::string good_ = Body(doc_, testing_support::SignDocument(doc_, "person"));
  const std::string okAnswer_ = "00 NOMBRE ROJO MARIA - NIF 00000000T\r\n";
};

// 1,000 connections that never finish (no ClientHello; a header one byte a second; a body one
// byte a second) leave a normal client answered, and all of them are cut at their deadlines
// (10 s for the handshake, the header, and a body's grace) although bytes keep coming.
TEST_F(VerifydHostileTest, SlowAndIdleConnectionsHoldNoOneUpAndRunOutOfTime) {
  if (!RaiseDescriptorLimit(4096)) GTEST_SKIP() << "cannot have 4096 descriptors";
  // Most are idle TCP connections, cheap to open: all must be open before the first deadline.
  std::vector<std::unique_ptr<RawClient>> slowHeader, slowBody;
  for (int i = 0; i < 100; ++i) {
    slowHeader.push_back(std::make_unique<RawClient>(verifyd_.port()));
    ASSERT_TRUE(slowHeader.back()->Send("P"));
    slowBody.push_back(std::make_unique<RawClient>(verifyd_.port()));
    ASSERT_TRUE(slowBody.back()->Send(Post(std::string(100000, 'A')).substr(0, 200)));
  }
  std::vector<int> idle;
  for (int i = 0; i < 800; ++i) idle.push_back(Connect(verifyd_.port()));
  auto openCount = [&] {
    size_t open = 0;
    for (const int fd : idle) open += !PeerClosed(fd);
    for (const auto* group : {&slowHeader, &slowBody}) {
      for (const auto& c : *group) open += !PeerClosed(c->fd());
    }
    return open;
  };
  ASSERT_EQ(openCount(), 1000u);

  const auto asked = Clock::now();
  RawClient normal(verifyd_.port());
  ASSERT_TRUE(normal.Send(Post(good_)));
  const std::string answer = normal.Read(5, okAnswer_);
  const double waited = std::chrono::duration<double>(Clock::now() - asked).count();
  EXPECT_EQ(Status(answer), 200) << answer;
  EXPECT_NE(answer.find(okAnswer_), std::string::npos);
  RecordProperty("normal_client_ms", static_cast<int>(waited * 1000));

  // One more byte a second on every slow connection until well past the deadlines.
  const char* header = "OST /sincertificados HTTP/1.1\r\nX-Slow: ";
  // Every connection was opened before `asked`, so its deadlines have passed 12 s after it.
  for (size_t tick = 0; Clock::now() - asked < std::chrono::seconds(13); ++tick) {
    for (auto& c : slowHeader) c->Send(std::string_view(header + std::min<size_t>(tick, 30), 1));
    for (auto& c : slowBody) c->Send("A");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  EXPECT_EQ(openCount(), 0u);
  for (const int fd : idle) ::close(fd);
}

// Each request is refused with its status, gets exactly one answer, and the connection ends:
// nothing after a refusal, a smuggled second request included, is run.
TEST_F(VerifydHostileTest, FramingErrorsAndRefusalsEndTheConnection) {
  const std::string smuggled = Post(good_);
  const std::string tooMany = [] {
    std::string h;
    for (int i = 0; i < 101; ++i) h += "X-" + std::to_string(i) + ": 1\r\n";
    return h;
  }();
  struct Case {
    std::string label, request;
    int status;
  };
  const std::vector<Case> cases = {
      {"bad version", "POST /sincertificados HTTP/1.x\r\nContent-Length: 5\r\n\r\n" + smuggled, 400},
      {"unknown version", "POST /sincertificados HTTP/1.2\r\nContent-Length: 0\r\n\r\n" + smuggled, 400},
      {"long URI", "POST /" + std::string(20000, 'u') + " HTTP/1.1\r\n\r\n" + smuggled, 431},
      {"length and chunked",
       "POST /sincertificados HTTP/1.1\r\nContent-Length: " + std::to_string(smuggled.size() + 5) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
       400},
      {"chunked and length",
       "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" +
           smuggled,
       400},
      {"other coding and length",
       "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nxxxxx" +
           smuggled,
       400},
      {"coding without chunked",
       "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled, 400},
      {"chunked twice",
       "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n" + smuggled,
       400},
      {"compressed transfer",
       "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, 501},
      {"compressed content", Post(std::string(64, 'A'), "Content-Encoding: gzip\r\n") + smuggled, 415},
      {"bad chunk", "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + smuggled,
       400},
      {"too many fields", Post("x", tooMany) + smuggled, 431},
      {"header too large", Post("x", "X-Big: " + std::string(17000, 'b') + "\r\n") + smuggled, 431},
      {"length over the limit", Post(std::string(kLimit + 1, 'A')) + smuggled, 413},
      {"chunked over the limit",
       "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(std::string(kLimit + 1, 'A'), 4096) + smuggled,
       413},
      {"other expectation", Post("x", "Expect: 200-ok\r\n") + smuggled, 417},
      {"other path", "POST /otra HTTP/1.1\r\nContent-Length: 0\r\n\r\n" + smuggled, 404},
      {"other method", "GET /sincertificados HTTP/1.1\r\n\r\n" + smuggled, 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RawClient client(verifyd_.port());
    client.Send(c.request);
    const std::string answer = client.Read(10);
    EXPECT_EQ(Status(answer), c.status) << answer.substr(0, 200);
    EXPECT_EQ(Count(answer, "HTTP/1.1 "), 1u) << answer.substr(0, 400);
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(client.closed());
  }
  EXPECT_TRUE(verifyd_.process().Running());
}

// The body counts decoded, however it is framed: chunked in small or large pieces, announced with
// "100-continue" (answered before any body byte is sent); several requests on one connection.
TEST_F(VerifydHostileTest, AcceptsEveryFramingOfAGoodRequest) {
  RawClient client(verifyd_.port());
  const std::string chunked = "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  ASSERT_TRUE(client.Send(chunked + Chunked(good_, 7)));
  std::string answer = client.Read(10, okAnswer_);
  EXPECT_EQ(Status(answer), 200) << answer;
  EXPECT_NE(answer.find(okAnswer_), std::string::npos);
  EXPECT_EQ(answer.find("Connection: close"), std::string::npos);

  const std::string full = Post(good_, "Expect: 100-continue\r\n");
  const size_t headerEnd = full.find("\r\n\r\n") + 4;
  ASSERT_TRUE(client.Send(full.substr(0, headerEnd)));
  EXPECT_EQ(client.Read(10, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.Send(full.substr(headerEnd)));
  answer = client.Read(10, okAnswer_);
  EXPECT_EQ(Status(answer), 200) << answer;

  // A body just under the limit, chunked in large pieces, is read whole (and is no signature).
  ASSERT_TRUE(client.Send(chunked + Chunked(std::string(kLimit, 'A'), 65536)));
  answer = client.Read(10, "\r\n16 ");
  EXPECT_EQ(Status(answer), 200) << answer;
  EXPECT_FALSE(client.closed());
}

// Requests at the limits, and a flood of header fields, leave no memory behind.
TEST_F(VerifydHostileTest, MemoryGoesBackAfterLargeAndHostileRequests) {
  const std::string big = "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                          Chunked(std::string(kLimit, 'A'), 1000);
  const std::string flood = [] {
    std::string h = "POST /sincertificados HTTP/1.1\r\n";
    for (int i = 0; i < 100000; ++i) h += "X: " + std::to_string(i) + "\r\n";
    return h + "\r\n";
  }();
  std::atomic<int> unanswered = 0;
  auto round = [&](int clients) {
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
      threads.emplace_back([&, t] {
        try {
          RawClient client(verifyd_.port());
          client.Send(t % 2 == 0 ? big : flood);
          if (Status(client.Read(10, "\r\n\r\n")) != (t % 2 == 0 ? 200 : 431)) ++unanswered;
        } catch (const std::exception&) {
          ++unanswered;
        }
      });
    }
    for (auto& t : threads) t.join();
  };
  round(8);  // the allocator's and OpenSSL's first growth
  const long before = testing_support::ResidentKiB(verifyd_.process().pid());
  for (int i = 0; i < 5; ++i) round(32);
  EXPECT_EQ(unanswered, 0);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
  // Freed memory goes back to the system within a few seconds.
  long after = 0;
  for (int i = 0;
       i < 50 && (after = testing_support::ResidentKiB(verifyd_.process().pid())) > before + before / 10;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(after, before + before / 10) << "before " << before << " KiB, after " << after << " KiB";
}

}  // namespace
