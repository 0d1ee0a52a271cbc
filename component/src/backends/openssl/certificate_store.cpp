#include "backends/openssl/certificate_store.h"

namespace kaldoven::openssl {
namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

}  // namespace

std::optional<std::vector<uint8_t>> InMemoryKey::SignSha1(std::span<const uint8_t> data) const {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  size_t length = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key_.get()) != 1 ||
      EVP_DigestSignUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestSignFinal(ctx.get(), nullptr, &length) != 1) {
    return std::nullopt;
  }
  std::vector<uint8_t> signature(length);
  if (EVP_DigestSignFinal(ctx.get(), signature.data(), &length) != 1) return std::nullopt;
  signature.resize(length);
  return signature;
}

}  // namespace kaldoven::openssl
