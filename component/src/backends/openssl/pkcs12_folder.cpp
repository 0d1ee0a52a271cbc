#include "backends/openssl/pkcs12_folder.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "messages.h"
#include "platform/os/environment.h"

namespace kaldoven::openssl {
namespace {

// Larger files in the store folder are not certificate files and are not read.
constexpr uintmax_t kMaxStoreFileSize = 16u << 20;

struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};

bool HasExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return ext == ".p12" || ext == ".pfx";
}

// What a file holds, before its key is wrapped for signing.
struct FileEntry {
  X509Ptr certificate;
  EvpPkeyPtr key;
};

// What a file contributes: the certificate its key belongs to, or, for a file without a key,
// every certificate in it (they can be found but not sign).
std::vector<FileEntry> Contents(EVP_PKEY* key, X509* cert, STACK_OF(X509) * others) {
  std::vector<FileEntry> out;
  std::unique_ptr<STACK_OF(X509), X509StackFree> rest(others);
  if (cert != nullptr) {
    out.push_back({X509Ptr(cert), EvpPkeyPtr(key)});
    return out;
  }
  EVP_PKEY_free(key);
  while (rest && sk_X509_num(rest.get()) > 0) out.push_back({X509Ptr(sk_X509_shift(rest.get())), nullptr});
  return out;
}

// Parses a PKCS#12 file with the thread's current library context.
std::optional<std::vector<FileEntry>> Parse(const std::string& der, const char* password) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  if (!p12 || PKCS12_parse(p12.get(), password, &key, &cert, &others) != 1) return std::nullopt;
  return Contents(key, cert, others);
}

// The same objects, re-encoded so that they belong to the default library context.
std::optional<FileEntry> Rehome(const FileEntry& entry) {
  FileEntry out;
  unsigned char* der = nullptr;
  const int length = i2d_X509(entry.certificate.get(), &der);
  if (length <= 0) return std::nullopt;
  const unsigned char* p = der;
  out.certificate.reset(d2i_X509(nullptr, &p, length));
  OPENSSL_free(der);
  if (!out.certificate) return std::nullopt;
  if (entry.key) {
    // The key info clears its private key when freed.
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(entry.key.get());
    if (info == nullptr) return std::nullopt;
    out.key.reset(EVP_PKCS82PKEY(info));
    PKCS8_PRIV_KEY_INFO_free(info);
    if (!out.key) return std::nullopt;
  }
  return out;
}

// Files protected with the RC2-40 cipher of older exports need OpenSSL's legacy provider. It is
// loaded into a library context of our own, current for this thread only while parsing, so the
// host process's crypto stays as it is; what the file holds is then moved to the default context.
std::optional<std::vector<FileEntry>> ParseLegacy(const std::string& der, const char* password) {
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  if (context == nullptr) return std::nullopt;
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(context, "default");
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  std::optional<std::vector<FileEntry>> out;
  if (base != nullptr && legacy != nullptr) {
    OSSL_LIB_CTX* previous = OSSL_LIB_CTX_set0_default(context);
    auto parsed = Parse(der, password);
    OSSL_LIB_CTX_set0_default(previous);
    if (parsed) {
      out.emplace();
      for (const auto& entry : *parsed) {
        auto moved = Rehome(entry);
        if (!moved) {
          out.reset();
          break;
        }
        out->push_back(std::move(*moved));
      }
    }
  }
  if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
  if (base != nullptr) OSSL_PROVIDER_unload(base);
  OPENSSL_thread_stop_ex(context);  // this thread's resources of the context go with it
  OSSL_LIB_CTX_free(context);
  return out;
}

std::optional<std::vector<FileEntry>> Open(const std::string& der, const char* password) {
  if (auto parsed = Parse(der, password)) return parsed;
  return ParseLegacy(der, password);
}

// Empty when the file does not open.
std::vector<FileEntry> OpenFile(const std::filesystem::path& file) {
  std::string der;
  {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxStoreFileSize) return {};
    std::ifstream in(file, std::ios::binary);
    der.resize(static_cast<size_t>(size));
    if (!in.read(der.data(), static_cast<std::streamsize>(der.size()))) return {};
  }
  auto opened = Open(der, "");
  if (!opened) {
    if (auto password = AskPassword("Contraseña de " + file.filename().string() + ": ")) {
      Wipe wipe(*password);
      opened = Open(der, password->c_str());
    }
  }
  ERR_clear_error();
  return opened ? std::move(*opened) : std::vector<FileEntry>{};
}

}  // namespace

std::filesystem::path PersonalStoreFolder() {
  if (auto store = platform::os::GetEnv("KALDOVEN_CERT_STORE")) return *store;
  const auto data = platform::os::UserDataFolder();
  if (data.empty()) return {};
  return data / "kaldoven/store/MY";
}

Pkcs12FolderStore::Pkcs12FolderStore(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec || folder.empty()) Raise(kMsgNoStoreAccess);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) Raise(kMsgNoStoreAccess);
    std::error_code typeError;
    if (HasExtension(it->path()) && it->is_regular_file(typeError)) files_.push_back(it->path());
  }
  if (ec) Raise(kMsgNoStoreAccess);
  std::sort(files_.begin(), files_.end(),
            [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
}

void Pkcs12FolderStore::Offer(const Take& take) const {
  for (const auto& file : files_) {
    for (auto& entry : OpenFile(file)) {
      StoreEntry candidate{std::move(entry.certificate), nullptr};
      if (entry.key) candidate.key = std::make_unique<InMemoryKey>(std::move(entry.key));
      if (take(file.filename().string(), candidate)) return;
    }
  }
}

}  // namespace kaldoven::openssl
