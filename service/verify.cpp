#include "verify.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/text/codecs.h"
#include "signer_line.h"

namespace verifyd {
namespace {

template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

struct InfoStackFree {
  void operator()(STACK_OF(X509_INFO) * s) const { sk_X509_INFO_pop_free(s, X509_INFO_free); }
};
struct CertStackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }  // the certificates are borrowed
};

// Adds the certificates (trust) or CRLs of one file to the store; returns how many.
int LoadFile(const std::filesystem::path& path, X509_STORE* store, bool crls) {
  int added = 0;
  BioPtr bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) return 0;
  std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
      PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
  for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
    if (!crls && info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    if (crls && info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) ++added;
  }
  if (added > 0) return added;
  // Not PEM: one DER object.
  ERR_clear_error();
  BIO_reset(bio.get());
  if (crls) {
    X509_CRL* crl = d2i_X509_CRL_bio(bio.get(), nullptr);
    if (crl != nullptr && X509_STORE_add_crl(store, crl) == 1) ++added;
    X509_CRL_free(crl);
  } else {
    X509* cert = d2i_X509_bio(bio.get(), nullptr);
    if (cert != nullptr && X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  ERR_clear_error();
  return added;
}

int LoadPath(const std::string& path, X509_STORE* store, bool crls) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    const int n = LoadFile(path, store, crls);
    if (n == 0) throw std::runtime_error("nothing usable in " + path);
    return n;
  }
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
    if (entry.is_regular_file(ec)) n += LoadFile(entry.path(), store, crls);
  }
  if (ec) throw std::runtime_error("cannot read folder " + path);
  return n;
}

// The uppercase hex SHA-1 of the document that `base64` encodes (up to its first NUL), decoded
// in pieces into one small buffer: a large document is never held whole.
std::string DigestOfBase64(std::string_view base64) {
  std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1)
    throw std::runtime_error("SHA-1 unavailable");
  // Whole groups of four per piece, so the pieces decode to the bytes of the whole; each piece is
  // looked through for a NUL just before it is decoded, while it is in the cache.
  constexpr size_t kPiece = 64 * 1024;
  std::vector<uint8_t> bytes(platform::text::Base64DecodeCapacity(kPiece));
  for (size_t at = 0; at < base64.size(); at += kPiece) {
    const char* piece = base64.data() + at;
    size_t length = std::min(kPiece, base64.size() - at);
    const void* nul = std::memchr(piece, '\0', length);
    if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - piece);
    const size_t n = platform::text::Base64DecodeTo(piece, length, bytes.data());
    if (EVP_DigestUpdate(ctx.get(), bytes.data(), n) != 1) throw std::runtime_error("SHA-1 failed");
    if (nul != nullptr) break;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw std::runtime_error("SHA-1 failed");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

int ChainCode(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kExpired;
    case X509_V_ERR_CERT_REVOKED:
      return kRevoked;
    default:
      return kSignerNotValid;
  }
}

// Hexadecimal digit values; -1 (all bits set, so any value built with it is negative) otherwise.
constexpr auto kHexValue = [] {
  std::array<int, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
  }
  return table;
}();

}  // namespace

TrustStore TrustStore::Load(const std::vector<std::string>& trust, const std::vector<std::string>& crls) {
  TrustStore result;
  result.store_.reset(X509_STORE_new());
  if (!result.store_) throw std::runtime_error("out of memory");
  int anchors = 0;
  for (const auto& path : trust) anchors += LoadPath(path, result.store_.get(), false);
  if (anchors == 0) throw std::runtime_error("no trusted certificate given");
  int lists = 0;
  for (const auto& path : crls) lists += LoadPath(path, result.store_.get(), true);
  if (lists > 0) {
    // The signer's own certificate against its issuer's CRL; a missing CRL fails closed.
    X509_STORE_set_flags(result.store_.get(), X509_V_FLAG_CRL_CHECK);
    result.checksCrls_ = true;
  }
  return result;
}

size_t FormDecodeInPlace(char* text, size_t length) {
  size_t in = 0;
  size_t out = 0;
  // One escape at text[in], or a plain byte.
  const auto step = [&] {
    const char c = text[in];
    if (c == '%' && in + 2 < length) {
      const int value = kHexValue[static_cast<unsigned char>(text[in + 1])] << 4 |
                        kHexValue[static_cast<unsigned char>(text[in + 2])];
      if (value >= 0) {
        text[out++] = static_cast<char>(value);
        in += 3;
        return;
      }
    }
    text[out++] = c == '+' ? ' ' : c;
    ++in;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time up to the next escape: the block is written out whole, then the bytes
  // from its escape on are put back where they were read if the write covered them.
  const __m128i percent = _mm_set1_epi8('%');
  const __m128i plus = _mm_set1_epi8('+');
  const __m128i space = _mm_set1_epi8(' ');
  while (in + 16 <= length) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + in));
    const __m128i isPlus = _mm_cmpeq_epi8(block, plus);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + out),
                     _mm_or_si128(_mm_andnot_si128(isPlus, block), _mm_and_si128(isPlus, space)));
    const auto escapes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, percent)));
    if (escapes == 0) {
      in += 16;
      out += 16;
      continue;
    }
    const int first = std::countr_zero(escapes);
    if (in != out && in - out < 16) {  // once the text has shrunk by 16, the write stays behind
      alignas(16) char original[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(original), block);
      std::memcpy(text + in + first, original + first, 16 - first);
    }
    in += first;
    out += first;
    step();
  }
#endif
  while (in < length) step();
  return out;
}

std::string FormDecode(std::string_view body) {
  std::string out(body);
  out.resize(FormDecodeInPlace(out.data(), out.size()));
  return out;
}

std::optional<std::string_view> FieldValue(std::string_view decoded, std::string_view name) {
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t end = decoded.find('&', start);
    if (end == std::string_view::npos) end = decoded.size();
    const std::string_view pair = decoded.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

// The first TXT and FIR values, in one walk over the pairs (the document's pair is long).
std::pair<std::optional<std::string_view>, std::optional<std::string_view>> DocumentAndSignature(
    std::string_view decoded) {
  std::optional<std::string_view> txt, fir;
  for (size_t start = 0; start <= decoded.size() && !(txt && fir);) {
    size_t end = decoded.find('&', start);
    if (end == std::string_view::npos) end = decoded.size();
    const std::string_view pair = decoded.substr(start, end - start);
    if (!txt && pair.substr(0, 4) == "TXT=") txt = pair.substr(4);
    if (!fir && pair.substr(0, 4) == "FIR=") fir = pair.substr(4);
    start = end + 1;
  }
  return {txt, fir};
}

}  // namespace

Verdict CheckSignature(std::string_view digestText, std::string_view signatureDer, const TrustStore& trust) {
  const auto* der = reinterpret_cast<const unsigned char*>(signatureDer.data());
  if (signatureDer.empty() || signatureDer.size() > 1 << 24) return {kMalformed, {}};
  Pkcs7Ptr p7(d2i_PKCS7(nullptr, &der, static_cast<long>(signatureDer.size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) return {kMalformed, {}};

  std::unique_ptr<STACK_OF(X509), CertStackFree> signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
  if (!signers || sk_X509_num(signers.get()) == 0) return {kMalformed, {}};

  // The signed content is the digest's text, not the document itself.
  const std::string digest(digestText);
  // Behind a buffer filter, so PKCS7_verify reads it as it is: for a bare memory BIO it makes a
  // copy of its own, which OpenSSL 3.0 leaks when the signature's digest set-up fails.
  BioPtr content(BIO_new(BIO_f_buffer()));
  BIO* memory = BIO_new_mem_buf(digest.data(), static_cast<int>(digest.size()));
  if (!content || !memory) {
    BIO_free(memory);
    return {kInternal, {}};
  }
  BIO_push(content.get(), memory);
  // Certificates are judged separately below, so the signature's own failure stays distinct.
  if (PKCS7_verify(p7.get(), nullptr, trust.get(), content.get(), nullptr, PKCS7_NOVERIFY | PKCS7_BINARY) !=
      1) {
    ERR_clear_error();
    return {kSignatureInvalid, {}};
  }

  STACK_OF(X509)* bundled = p7->d.sign->cert;
  for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
    X509* signer = sk_X509_value(signers.get(), i);
    StoreCtxPtr ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), trust.get(), signer, bundled) != 1) return {kInternal, {}};
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SMIME_SIGN);
    if (X509_verify_cert(ctx.get()) != 1) {
      const int error = X509_STORE_CTX_get_error(ctx.get());
      ERR_clear_error();
      return {ChainCode(error), {}};
    }
  }
  return {kOk, SignerLine(sk_X509_value(signers.get(), 0))};
}

Verdict CheckRequest(std::string& body, const TrustStore& trust) {
  const std::string_view decoded(body.data(), FormDecodeInPlace(body.data(), body.size()));
  const auto [txt, fir] = DocumentAndSignature(decoded);
  if (!txt || !fir) return {kMalformed, {}};
  const std::vector<uint8_t> signature = platform::text::Base64Decode(*fir);
  return CheckSignature(DigestOfBase64(*txt),
                        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
                        trust);
}

Verdict CheckRequest(std::string_view body, const TrustStore& trust) {
  std::string copy(body);
  return CheckRequest(copy, trust);
}

std::string AnswerText(const Verdict& verdict) {
  if (verdict.code == kOk) return "00 " + verdict.signer + "\r\n";
  // The service's own texts (Windows-1252); callers act on the code alone.
  switch (verdict.code) {
    case kSignatureInvalid:
      return "12 Firma no v\xE1lida para la factura telem\xE1tica incorporada.\r\n";
    case kExpired:
      return "13 Firma err\xF3nea, debido a que el certificado est\xE1 caducado.\r\n";
    case kRevoked:
      return "14 Firma err\xF3nea, debido a que el certificado est\xE1 revocado.\r\n";
    case kSignerNotValid:
      return "15 Firma err\xF3nea, debido a que el certificado firmante no es v\xE1lido.\r\n";
    case kMalformed:
      return "16 Firma err\xF3nea con formato inv\xE1lido.\r\n";
    default:
      return "99 Error t\xE9"
             "cnico.\r\n";
  }
}

}  // namespace verifyd
