// VERIFICA on a 20 MiB document against verifyd on loopback, timed against curl posting the same
// encoded body to the same service in the same run; and VERIFICA's peak memory against the
// document's size. Run by hand: build/<preset>/bin/verifica_bench [MiB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "container.h"
#include "platform/text/codecs.h"
#include "test_support.h"

namespace {

// Fills the document from a 32-bit generator with a fixed start, so every run gets the same bytes.
// Unsigned overflow wraps by definition, and the top byte is used because the low bits of such a
// generator repeat after short periods. The first step turns 7 into 1025555898, whose top byte is
// 61.
std::string Document(size_t size) {
  std::string doc(size, '\0');
  uint32_t x = 7;
  for (auto& c : doc) {
    x = x * 1664525 + 1013904223;
    c = static_cast<char>(x >> 24);
  }
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const int rounds = 3;
  testing_support::TempDir tmp;
  const auto& pki = testing_support::TestPki();

  // The files are made in a child process: a child of a process that once held the document
  // would inherit its peak memory figure, so this process stays small.
  const auto container = tmp / "big.f64";
  const auto small = tmp / "small.f64";
  const size_t docBytes = mib << 20;
  if (const pid_t maker = fork(); maker == 0) {
    const std::string doc = Document(docBytes);
    testing_support::WriteTestContainer(container, "big.pdf", doc,
                                        testing_support::SignDocument(doc, "person"));
    testing_support::WriteTestContainer(small, "small.pdf", "x",
                                        testing_support::SignDocument("x", "person"));
    const auto c = kaldoven::ReadContainer(container);
    // The body is encoded once here from the container's own fields, so curl's time includes no
    // Base64 or form encoding.
    testing_support::WriteFile(
        tmp / "body", platform::text::FormUrlEncode("HID=ZUBRINOC&NIE=&NIR=&TXT=" + c->documentBase64 +
                                                    "&FIR=" + c->signatureBase64 + "&FIN=F"));
    // Leaves without running destructors or exit handlers, so the child's copy of tmp does not
    // clean up the folder the parent goes on to use.
    _exit(0);
  } else {
    int status = 0;
    // The parent must wait, since all the runs below read the files the child writes.
    waitpid(maker, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }

  testing_support::Verifyd verifyd(tmp / "verifyd.log");
  // These must be set before the first Measure, which hands the current environment to the
  // processes it starts. NO_PROXY keeps the loopback requests away from any configured proxy.
  setenv("KALDOVEN_URL", verifyd.url().c_str(), 1);
  setenv("KALDOVEN_CAFILE", (pki / "ca.crt").c_str(), 1);
  setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1);
  setenv("NO_PROXY", "127.0.0.1", 1);

  const std::vector<std::string> verifica = {KALDOVEN_COMMAND, "verifica", container.string(),
                                             (tmp / "out.pdf").string()};
  // The leading @ makes curl read the body from the file, and --data-binary sends it unaltered.
  std::string bodyArgument = "@";
  bodyArgument += (tmp / "body").string();
  const std::vector<std::string> curl = {"/usr/bin/curl",
                                         "-sS",
                                         "-o",
                                         "/dev/null",
                                         "--cacert",
                                         (pki / "ca.crt").string(),
                                         "-H",
                                         "Content-Type: application/x-www-form-urlencoded",
                                         "--data-binary",
                                         bodyArgument,
                                         verifyd.url()};

  bench::Run bestVerifica{1e9, 0, 0}, bestCurl{1e9, 0, 0};
  long peak = 0;
  for (int i = 0; i < rounds; ++i) {
    // VERIFICA and curl alternate within a round, so a change in machine load tends to touch both.
    // Measure truncates line.txt each time, so a failure prints the output of this round only.
    const bench::Run v = bench::Measure(verifica, (tmp / "line.txt").string());
    if (v.status != 0) {
      std::fprintf(stderr, "VERIFICA failed: %s\n", testing_support::ReadFile(tmp / "line.txt").c_str());
      return 1;
    }
    const bench::Run c = bench::Measure(curl);
    if (c.status != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    bestVerifica.seconds = std::min(bestVerifica.seconds, v.seconds);
    bestCurl.seconds = std::min(bestCurl.seconds, c.seconds);
    // Time keeps the best round but memory keeps the worst, so the reported peak holds for all
    // rounds.
    peak = std::max(peak, v.maxRssKiB);
  }
  // With a one-byte document the peak is nearly all the process's own cost, which is subtracted
  // below to leave the part due to the document.
  const bench::Run baseline =
      bench::Measure({KALDOVEN_COMMAND, "verifica", small.string(), (tmp / "small.pdf").string()});

  // For 20 MiB this is 20480 KiB, so a peak of 51200 KiB prints as 2.50 x document, and with a
  // baseline of 10240 KiB as 2.00 above it.
  const double docKiB = static_cast<double>(docBytes) / 1024.0;
  std::printf("document: %zu MiB, best of %d rounds\n", mib, rounds);
  std::printf("VERIFICA end to end: %.3f s   curl --data-binary: %.3f s   ratio %.2f (aim <= 1.5)\n",
              bestVerifica.seconds, bestCurl.seconds, bestVerifica.seconds / bestCurl.seconds);
  std::printf(
      "VERIFICA peak RSS: %ld KiB = %.2f x document (aim <= 3); process baseline %ld KiB, "
      "above baseline %.2f x document\n",
      peak, static_cast<double>(peak) / docKiB, baseline.maxRssKiB,
      static_cast<double>(peak - baseline.maxRssKiB) / docKiB);
  return 0;
}
