// verifyd takes requests from anyone who reaches it. Any bytes, as a request body, must give one of
// its answer codes; as a connection's stream (request lines, header fields, Content-Length or
// chunked framing, transfer and content codings, pipelined requests) they must be framed as the
// server frames them: refused with a known status, or read to a body within the limit. Never a
// crash.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "http_framing.h"
#include "verify.h"

namespace {

// A throwaway self-signed anchor, so the chain checks run as they do in the service.
verifyd::TrustStore MakeTrust() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fuzz CA"), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  const auto path =
      std::filesystem::temp_directory_path() / ("verifyd_fuzz_ca_" + std::to_string(getpid()) + ".pem");
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  PEM_write_X509(f, cert);
  std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  auto trust = verifyd::TrustStore::Load({path.string()}, {});
  std::filesystem::remove(path);
  return trust;
}

// The form decoding byte by byte: what the block-wise decoder must match on every input.
std::string ReferenceFormDecode(std::string_view body) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '%' && i + 2 < body.size() && hex(body[i + 1]) >= 0 && hex(body[i + 2]) >= 0) {
      out += static_cast<char>(hex(body[i + 1]) * 16 + hex(body[i + 2]));
      i += 2;
    } else {
      out += body[i] == '+' ? ' ' : body[i];
    }
  }
  return out;
}

void CheckVerdict(const verifyd::Verdict& verdict) {
  switch (verdict.code) {
    case verifyd::kOk:
    case verifyd::kSignatureInvalid:
    case verifyd::kExpired:
    case verifyd::kRevoked:
    case verifyd::kSignerNotValid:
    case verifyd::kMalformed:
    case verifyd::kInternal:
      break;
    default:
      std::abort();
  }
  if (verifyd::AnswerText(verdict).empty()) std::abort();
}

void CheckRefusal(int status) {
  switch (status) {
    case 400:
    case 404:
    case 405:
    case 413:
    case 415:
    case 417:
    case 431:
    case 501:
      break;
    default:
      std::abort();
  }
  if (verifyd::Response(status, verifyd::RefusalBody(status), true).find("Connection: close") ==
      std::string::npos) {
    std::abort();
  }
}

// The bytes of one connection, read request after request as the server reads them, all at once.
void RunConnection(std::string_view bytes, const verifyd::TrustStore& trust) {
  verifyd::Limits limits;
  limits.maxBodyBytes = 64 * 1024;
  limits.maxHeaderBytes = 4096;
  limits.maxHeaderFields = 20;
  while (!bytes.empty()) {
    verifyd::RequestParser parser;
    verifyd::Configure(parser, limits);
    boost::system::error_code ec;
    bool screened = false;
    while (!ec && !parser.is_done()) {
      const size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
      bytes.remove_prefix(used);
      if (ec == verifyd::http::error::need_more) return;  // the peer stops here: the deadline ends it
      if (!ec && parser.is_header_done() && !screened) {
        if (const int status = verifyd::Screen(parser, limits); status != 0) return CheckRefusal(status);
        screened = true;
      }
      if (!ec && used == 0 && !parser.is_done()) return;
    }
    if (ec) {
      if (const int status = verifyd::StatusForParseError(parser, ec); status != 0) CheckRefusal(status);
      return;
    }
    // What reached the check: one framing only, a body within the limit.
    const auto& request = parser.get();
    if (request.count(verifyd::http::field::content_length) != 0 &&
        request.count(verifyd::http::field::transfer_encoding) != 0) {
      std::abort();
    }
    const bool keepAlive = parser.keep_alive();
    std::string body = parser.release().body();
    if (body.size() > limits.maxBodyBytes) std::abort();
    CheckVerdict(verifyd::CheckRequest(body, trust));
    if (!keepAlive) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const verifyd::TrustStore trust = MakeTrust();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (verifyd::FormDecode(bytes) != ReferenceFormDecode(bytes)) std::abort();
  CheckVerdict(verifyd::CheckRequest(bytes, trust));
  RunConnection(bytes, trust);
  return 0;
}
