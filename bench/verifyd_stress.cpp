// Load, slow-client and hostile-request mixes against a running verifyd on loopback, each for a
// given number of seconds; prints requests/s, p50/p99 latency, errors, the service's resident
// memory before and after, and its CPU time per answered request. Each normal request is what
// VERIFICA does: a new TLS connection, one POST of a signed 1 KiB document, "00" expected. Run
// through scripts/stress-verifyd.
//   verifyd_stress PORT CA_FILE VERIFYD_PID SECONDS
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/codecs.h"
#include "probe.h"
#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both globals are set in main before the first client thread starts and are not written again, so
// the threads read them without a lock.
int g_port = 0;
std::string g_caFile;

struct Tls : testing_support::TlsClient {
  Tls() : TlsClient(g_port, g_caFile) {}
  std::string ReadToEnd() { return Read(10); }
};

// `extra` lands between the Connection and Content-Length lines, so it must be whole header lines,
// each with its own CRLF; empty adds nothing. Content-Length counts the body alone.
std::string Request(std::string_view body, std::string_view extra = {}) {
  return "POST /sincertificados HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\n"
         "Connection: close\r\n" +
         std::string(extra) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

// Each client thread merges its own results here once, under the mutex, when its loop ends. The
// phase reads the fields without locking, which holds only because NormalClients has joined every
// thread by then.
struct Tally {
  std::mutex mutex;
  std::vector<double> latencies;
  size_t errors = 0;
};

// Normal clients: new connection, one request, "00" expected, until `end`.
void NormalClients(int clients, Clock::time_point end, const std::string& request, Tally& tally) {
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      std::vector<double> mine;
      size_t errors = 0;
      // The deadline is tested only between requests: one begun just before `end` still runs to
      // its answer and is counted.
      while (Clock::now() < end) {
        // The clock starts before the Tls object is built, so the latency includes connecting and
        // the handshake, not just the request and its answer.
        const auto start = Clock::now();
        Tls tls;
        const bool sent = tls.connected() && tls.Send(request);
        const std::string answer = sent ? tls.ReadToEnd() : std::string();
        // A failed connection or send leaves `answer` empty, which fails this same test, so every
        // kind of failure is counted in one place. Failures add no latency: the percentiles
        // describe successful requests only.
        if (answer.rfind("HTTP/1.1 200", 0) != 0 || answer.find("\r\n\r\n00 ") == std::string::npos) {
          ++errors;
          continue;
        }
        mine.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
      std::lock_guard lock(tally.mutex);
      tally.latencies.insert(tally.latencies.end(), mine.begin(), mine.end());
      tally.errors += errors;
    });
  }
  for (auto& t : threads) t.join();
}

// Held connections that never finish a request: idle TCP, a header trickled a byte a second, a
// body trickled a byte a second. Those the server cuts are opened again, so `count` stay open.
void SlowGroup(size_t count, Clock::time_point end, std::atomic<size_t>& cut) {
  // Kind 0 holds a plain socket in `fd` and leaves `tls` null; kinds 1 and 2 hold `tls` and leave
  // `fd` at -1. Hence the `fd >= 0` tests before each close.
  struct Slow {
    int kind = 0;
    int fd = -1;
    std::unique_ptr<Tls> tls;
  };
  const auto open = [](int kind) {
    Slow s;
    s.kind = kind;
    if (kind == 0) {
      s.fd = testing_support::ConnectLoopback(g_port);
    } else {
      s.tls = std::make_unique<Tls>();
      // Kind 1 starts with the first letter of the method. Kind 2 sends 200 bytes: the 143 of the
      // header, which announces a body of 100000, and 57 of that body. At one byte a second the
      // rest would take over a day.
      if (s.tls->connected())
        s.tls->Send(kind == 1 ? std::string("P") : Request(std::string(100000, 'A')).substr(0, 200));
    }
    return s;
  };
  std::vector<Slow> held;
  for (size_t i = 0; i < count; ++i) held.push_back(open(static_cast<int>(i % 3)));
  while (Clock::now() < end) {
    for (auto& s : held) {
      bool alive = false;
      if (s.kind == 0) {
        char byte;
        // Peeking without blocking tells the states apart: an open, silent connection gives -1
        // with EAGAIN, while 0 means the server closed it and another errno means it broke.
        // `errno` is read only after recv has failed, when it is meaningful.
        alive = s.fd >= 0 && ::recv(s.fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
      } else {
        alive = s.tls->connected() && s.tls->Send(s.kind == 1 ? "X" : "A");
      }
      if (!alive) {
        ++cut;
        // The raw descriptor has no owner and must be closed by hand before `s` is overwritten;
        // the old Tls object is released by the assignment itself.
        if (s.fd >= 0) ::close(s.fd);
        s = open(s.kind);
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (auto& s : held) {
    if (s.fd >= 0) ::close(s.fd);
  }
}

// Ten threads share the work, so that opening them all does not take the whole phase.
void SlowClients(size_t count, Clock::time_point end, std::atomic<size_t>& cut) {
  std::vector<std::thread> threads;
  // Integer division: 1000 gives 100 connections per thread, split 34, 33 and 33 among the three
  // kinds. A count that is not a multiple of ten is rounded down.
  for (int t = 0; t < 10; ++t) threads.emplace_back([&] { SlowGroup(count / 10, end, cut); });
  for (auto& t : threads) t.join();
}

// Hostile requests in a loop; each must be refused (an error status) and the connection closed.
void HostileClients(int clients, Clock::time_point end, const std::string& good, std::atomic<size_t>& refused,
                    std::atomic<size_t>& unexpected) {
  std::string manyFields;
  for (int i = 0; i < 1000; ++i) manyFields += "X-" + std::to_string(i) + ": 1\r\n";
  // `good` is a complete valid request placed behind the bad one on the same connection. In the
  // chunked entry, 40000 is hexadecimal, 262144 bytes, so the two chunks make 512 KiB with no
  // Content-Length to announce it.
  const std::vector<std::string> requests = {
      "POST /sincertificados HTTP/1.x\r\nContent-Length: 5\r\n\r\n" + good,
      "POST /" + std::string(20000, 'u') + " HTTP/1.1\r\n\r\n" + good,
      "POST /sincertificados HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
          good,
      "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + good,
      Request(std::string(64, 'A'), "Content-Encoding: gzip\r\n") + good,
      Request("x", manyFields),
      Request(std::string(1 << 20, 'A')),  // over the stress instance's 256 KiB limit
      "POST /sincertificados HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40000\r\n" +
          std::string(1 << 18, 'A') + "\r\n40000\r\n" + std::string(1 << 18, 'A') + "\r\n0\r\n\r\n",
      "\x16\x03\x01 not http at all\r\n\r\n",
  };
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // Each client starts at a different entry, so the mix is varied from the first moment:
      // client 7 sends entries 7, 8, then 0.
      for (size_t i = static_cast<size_t>(c); Clock::now() < end; ++i) {
        Tls tls;
        tls.Send(requests[i % requests.size()]);
        const std::string answer = tls.ReadToEnd();
        const bool refusedAndClosed =
            answer.rfind("HTTP/1.1 4", 0) == 0 || answer.rfind("HTTP/1.1 5", 0) == 0;
        ++(refusedAndClosed ? refused : unexpected);
      }
    });
  }
  for (auto& t : threads) t.join();
}

// The service's CPU time so far (user and system), in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The process name, in parentheses, may itself contain spaces or parentheses, so the search is
  // for the last one. Skipping it and the space makes the first field read number 3, where the
  // loop starts counting.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Sorts the caller's vector in place. The index is truncated: for ten values, p 0.99 gives 9.9, so
// index 9, the largest; the clamp keeps p = 1 inside the vector.
double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: verifyd_stress PORT CA_FILE VERIFYD_PID SECONDS\n", stderr);
    return 2;
  }
  g_port = std::atoi(argv[1]);
  const pid_t pid = static_cast<pid_t>(std::atoi(argv[3]));
  const int seconds = std::atoi(argv[4]);
  // Writing to a connection the server has already cut would otherwise raise SIGPIPE and end the
  // whole run; ignored, it becomes an ordinary write error.
  std::signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The slow phase alone holds 1000 sockets beside the normal clients', close to the common soft
  // limit of 1024. A process may raise its soft limit up to the hard one without privileges.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  g_caFile = argv[2];

  const std::string doc(1024, 'F');
  // Signed and encoded once, before any phase, so this cost stays out of the latencies; all
  // threads share the finished string read-only.
  const std::string body = platform::text::FormUrlEncode(
      "HID=ZUBRINOC&NIE=&NIR=&TXT=" + platform::text::Base64Encode(doc) +
      "&FIR=" + platform::text::Base64Encode(testing_support::SignDocument(doc, "person")) + "&FIN=F");
  const std::string request = Request(body);

  std::printf("%-22s %7s %9s %9s %8s %8s %7s %11s %11s %9s\n", "phase", "clients", "requests", "req/s",
              "p50 ms", "p99 ms", "errors", "rss KiB<", "rss KiB>", "cpu ms/r");
  const long startRss = testing_support::ResidentKiB(pid);
  size_t totalErrors = 0;
  // Runs the normal clients on this thread and `beside` on another, both until the same `end`,
  // then prints one row of the table.
  const auto phase = [&](const std::string& name, int clients,
                         const std::function<void(Clock::time_point)>& beside) {
    const long before = testing_support::ResidentKiB(pid);
    const double cpu = CpuSeconds(pid);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Tally tally;
    std::thread other([&] { beside(end); });
    NormalClients(clients, end, request, tally);
    other.join();
    // Read after both loads have stopped but before the pause. The time is the whole service's,
    // including what `beside` caused, divided by the normal requests answered; the minimum of 1
    // avoids dividing by zero when none was.
    const double cpuPerRequest =
        (CpuSeconds(pid) - cpu) / static_cast<double>(std::max<size_t>(1, tally.latencies.size()));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the service hands freed memory back
    const size_t n = tally.latencies.size();
    std::printf("%-22s %7d %9zu %9.1f %8.2f %8.2f %7zu %11ld %11ld %9.2f\n", name.c_str(), clients, n,
                static_cast<double>(n) / seconds, Percentile(tally.latencies, 0.5) * 1e3,
                Percentile(tally.latencies, 0.99) * 1e3, tally.errors, before,
                testing_support::ResidentKiB(pid), cpuPerRequest * 1e3);
    std::fflush(stdout);
    totalErrors += tally.errors;
  };
  for (const int clients : {1, 8, 64, 256}) phase("load", clients, [](Clock::time_point) {});
  std::atomic<size_t> cut = 0;
  phase("beside 1000 slow", 8, [&](Clock::time_point end) { SlowClients(1000, end, cut); });
  std::printf("  slow connections cut at their deadlines: %zu\n", cut.load());
  std::atomic<size_t> refused = 0, unexpected = 0;
  phase("beside 8 hostile", 8,
        [&](Clock::time_point end) { HostileClients(8, end, request, refused, unexpected); });
  std::printf("  hostile requests refused and closed: %zu, otherwise: %zu\n", refused.load(),
              unexpected.load());
  std::printf("resident memory: %ld KiB at the start, %ld KiB at the end (%+.1f%%); errors: %zu\n", startRss,
              testing_support::ResidentKiB(pid),
              100.0 * static_cast<double>(testing_support::ResidentKiB(pid) - startRss) /
                  static_cast<double>(startRss),
              totalErrors + unexpected.load());
  // Connections cut in the slow phase do not affect the status; a failed normal request or a
  // hostile one not refused does.
  return totalErrors + unexpected.load() == 0 ? 0 : 1;
}
