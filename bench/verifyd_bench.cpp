// verifyd's own costs, as ratios against limits measured in the same run:
//  - the in-process check of a large request against its floor: copying the body once, decoding
//    its Base64 and hashing the document (the same decoder, into reused memory);
//  - the answer latency over loopback TLS, through libcurl on a kept-alive connection as VERIFICA
//    talks (Expect: 100-continue for bodies over 1 MiB), against the in-process check of the same
//    request: what remains is transfer and waiting, where a delayed-ACK stall would show as ~40 ms.
// Run by hand: build/<preset>/bin/verifyd_bench [MiB]   (default 100)
#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/text/codecs.h"
#include "test_support.h"
#include "verify.h"

namespace {

using bench::Median;
using bench::Seconds;

std::string Document(size_t size) {
  std::string doc(size, '\0');
  uint64_t x = 7;
  for (size_t i = 0; i + 8 <= size; i += 8) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    std::memcpy(&doc[i], &x, 8);
  }
  return doc;
}

struct Request {
  std::string base64;  // TXT as the container holds it
  std::string body;    // the whole request as VERIFICA sends it
};

Request MakeRequest(size_t documentBytes) {
  const std::string doc = Document(documentBytes);
  Request r;
  r.base64 = platform::text::Base64Encode(doc);
  r.body = platform::text::FormUrlEncode(
      "HID=ZUBRINOC&NIE=&NIR=&TXT=" + r.base64 +
      "&FIR=" + platform::text::Base64Encode(testing_support::SignDocument(doc, "person")) + "&FIN=F");
  return r;
}

// The floor: the body copied once into reused memory, the document's Base64 decoded in pieces
// into a reused buffer, and SHA-1 over the bytes.
double Floor(const Request& r, std::string& scratch) {
  std::vector<uint8_t> piece(platform::text::Base64DecodeCapacity(65536));
  unsigned char digest[EVP_MAX_MD_SIZE];
  return Seconds([&] {
    std::memcpy(scratch.data(), r.body.data(), r.body.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    for (size_t at = 0; at < r.base64.size(); at += 65536) {
      const size_t n = std::min<size_t>(65536, r.base64.size() - at);
      EVP_DigestUpdate(ctx, piece.data(),
                       platform::text::Base64DecodeTo(r.base64.data() + at, n, piece.data()));
    }
    EVP_DigestFinal_ex(ctx, digest, nullptr);
    EVP_MD_CTX_free(ctx);
  });
}

// verifyd's check of the same request; the body is decoded in place, so each round starts from a
// fresh copy made outside the timer into the same reused memory.
double Check(const Request& r, const verifyd::TrustStore& trust, std::string& scratch) {
  scratch.assign(r.body);
  verifyd::Verdict verdict;
  const double s = Seconds([&] { verdict = verifyd::CheckRequest(scratch, trust); });
  if (verdict.code != verifyd::kOk) {
    std::fprintf(stderr, "check failed: %d\n", verdict.code);
    std::exit(1);
  }
  return s;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const int rounds = 5;
  const auto& pki = testing_support::TestPki();
  const auto trust = verifyd::TrustStore::Load({(pki / "ca.crt").string()}, {(pki / "ca.crl").string()});

  {
    const Request r = MakeRequest(mib << 20);
    std::string scratch(r.body.size(), '\0');
    std::vector<double> floor, check;
    for (int i = 0; i < rounds; ++i) {
      floor.push_back(Floor(r, scratch));
      check.push_back(Check(r, trust, scratch));
    }
    std::printf("in-process check of a %zu MiB document (%.1f MiB request), median of %d\n", mib,
                static_cast<double>(r.body.size()) / (1 << 20), rounds);
    std::printf(
        "  floor (memcpy + Base64 decode + SHA-1): %.3f s   check: %.3f s   ratio %.2f (aim <= 1.5)\n",
        Median(floor), Median(check), Median(check) / Median(floor));
  }

  testing_support::TempDir tmp;
  testing_support::Verifyd verifyd(tmp / "verifyd.log", {"--max-request-bytes", std::to_string(256u << 20)});
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* curl = curl_easy_init();
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  curl_easy_setopt(curl, CURLOPT_URL, verifyd.url().c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, (pki / "ca.crt").c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");

  std::printf("answer latency over loopback TLS (kept-alive libcurl connection), median of the rounds\n");
  std::printf("  %10s %7s %12s %12s %12s\n", "document", "rounds", "latency ms", "check ms", "rest ms");
  double worstRest = 0;
  double smallLatency = 0;
  for (const size_t size :
       {size_t{1} << 10, size_t{64} << 10, size_t{1} << 20, size_t{4} << 20, size_t{20} << 20}) {
    const Request r = MakeRequest(size);
    const int n = size <= (1u << 20) ? 41 : 9;
    std::string scratch;
    std::vector<double> latency, check;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    for (int i = 0; i <= n; ++i) {
      answer.clear();
      CURLcode code = CURLE_OK;
      const double s = Seconds([&] { code = curl_easy_perform(curl); });
      if (code != CURLE_OK || answer.rfind("00 ", 0) != 0) {
        std::fprintf(stderr, "request failed: %s %s\n", curl_easy_strerror(code), answer.c_str());
        return 1;
      }
      if (i == 0) continue;  // the connection's handshake
      latency.push_back(s);
      check.push_back(Check(r, trust, scratch));
    }
    const double rest = Median(latency) - Median(check);
    worstRest = std::max(worstRest, rest);
    if (smallLatency == 0) smallLatency = Median(latency);
    std::printf("  %8zu K %7d %12.2f %12.2f %12.2f\n", size >> 10, n, Median(latency) * 1e3,
                Median(check) * 1e3, rest * 1e3);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  std::printf("1 KiB answer latency / 8 ms aim: ratio %.2f (aim <= 1)\n", smallLatency / 0.008);
  std::printf("worst transfer-and-wait rest: %.2f ms (a delayed-ACK stall adds ~40 ms)\n", worstRest * 1e3);
  return 0;
}
