/*
 * Signs with keys held in memory, finds a store's certificate by subject and gets passwords from
 * an outside program. FindBySubject rests on the virtual Offer, so a store supplies only its own
 * enumeration and the matching rule stays the same for them all.
 */
#include "backends/openssl/certificate_store.h"

#include "backends/openssl/name_text.h"
#include "platform/os/environment.h"
#include "platform/os/process.h"

namespace kaldoven::openssl {
namespace {

// Longest password line kept; the rest of a longer line is read and dropped.
constexpr size_t kMaxPasswordLength = 1024;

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

std::optional<StoreEntry> CertificateStore::FindBySubject(std::u16string_view text) const {
  std::optional<StoreEntry> found;
  Offer([&](const std::string&, StoreEntry& candidate) {
    if (!ContainsIgnoringCase(SimpleNameText(X509_get_subject_name(candidate.certificate.get())), text))
      return false;
    // The entry is moved out before true ends the enumeration, so it survives the store's local
    // candidate.
    found = std::move(candidate);
    return true;
  });
  return found;
}

std::optional<std::string> AskPassword(const std::string& prompt) {
  const auto program = platform::os::GetEnv("KALDOVEN_ASKPASS");
  if (!program) return std::nullopt;
  return platform::os::FirstLineOfProgram(*program, prompt, kMaxPasswordLength);
}

}  // namespace kaldoven::openssl
