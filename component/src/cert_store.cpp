#include "cert_store.h"

#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "ansi.h"
#include "messages.h"
#include "signer.h"

extern char** environ;

namespace kaldoven {
namespace {

// Longest password line kept; the rest of a longer line is read and dropped.
constexpr size_t kMaxPasswordLength = 1024;
// Larger files in the store folder are not certificate files and are not read.
constexpr uintmax_t kMaxStoreFileSize = 16u << 20;

struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};

// Wipes a secret held in a string when the scope ends.
class Wipe {
 public:
  explicit Wipe(std::string& secret) : secret_(secret) {}
  ~Wipe() { OPENSSL_cleanse(secret_.data(), secret_.size()); }
  Wipe(const Wipe&) = delete;
  Wipe& operator=(const Wipe&) = delete;

 private:
  std::string& secret_;
};

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool HasExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return ext == ".p12" || ext == ".pfx";
}

// What a file contributes: the certificate its key belongs to, or, for a file without a key,
// every certificate in it (they can be found but not sign).
std::vector<StoreCertificate> Contents(EVP_PKEY* key, X509* cert, STACK_OF(X509) * others) {
  std::vector<StoreCertificate> out;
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
std::optional<std::vector<StoreCertificate>> Parse(const std::string& der, const char* password) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  if (!p12 || PKCS12_parse(p12.get(), password, &key, &cert, &others) != 1) return std::nullopt;
  return Contents(key, cert, others);
}

// The same objects, re-encoded so that they belong to the default library context.
std::optional<StoreCertificate> Rehome(const StoreCertificate& entry) {
  StoreCertificate out;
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
std::optional<std::vector<StoreCertificate>> ParseLegacy(const std::string& der, const char* password) {
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  if (context == nullptr) return std::nullopt;
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(context, "default");
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  std::optional<std::vector<StoreCertificate>> out;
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

std::optional<std::vector<StoreCertificate>> Open(const std::string& der, const char* password) {
  if (auto parsed = Parse(der, password)) return parsed;
  return ParseLegacy(der, password);
}

// Empty when the file does not open.
std::vector<StoreCertificate> OpenFile(const std::filesystem::path& file) {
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
  return opened ? std::move(*opened) : std::vector<StoreCertificate>{};
}

}  // namespace

std::filesystem::path PersonalStoreFolder() {
  if (const char* store = std::getenv("KALDOVEN_CERT_STORE"); store && *store) return store;
  std::filesystem::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = std::filesystem::path(home) / ".local/share";
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    data = std::filesystem::path(pw->pw_dir) / ".local/share";
  } else {
    return {};
  }
  return data / "kaldoven/store/MY";
}

std::u16string SimpleNameText(const X509_NAME* name) {
  return Utf8ToUtf16(JoinNameEntries(name, ", ", NameEntryValueUtf8));
}

bool ContainsIgnoringCase(std::u16string_view haystack, std::u16string_view needle) {
  const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                              [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); });
  return at != haystack.end() || needle.empty();
}

std::optional<std::string> AskPassword(const std::string& prompt) {
  const char* program = std::getenv("KALDOVEN_ASKPASS");
  if (program == nullptr || *program == '\0') return std::nullopt;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(prompt.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }

  // Reserved once so that growing never leaves copies of the secret in freed memory.
  std::string line;
  line.reserve(kMaxPasswordLength);
  std::array<char, 256> buffer;
  bool complete = false;
  while (!complete) {
    const auto n = ::read(fds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !complete; ++i) {
      if (buffer[i] == '\n') {
        complete = true;
      } else if (line.size() < kMaxPasswordLength) {
        line += buffer[i];
      }
    }
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  ::close(fds[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // With SIGCHLD ignored by the host process the status is gone; the line stands.
  const bool succeeded = waited < 0 ? errno == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!succeeded) {
    OPENSSL_cleanse(line.data(), line.size());
    return std::nullopt;
  }
  return line;
}

PersonalStore::PersonalStore(const std::filesystem::path& folder) {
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

std::optional<StoreCertificate> PersonalStore::FindBySubject(std::u16string_view text) const {
  for (const auto& file : files_) {
    for (auto& entry : OpenFile(file)) {
      if (ContainsIgnoringCase(SimpleNameText(X509_get_subject_name(entry.certificate.get())), text)) {
        return std::move(entry);
      }
    }
  }
  return std::nullopt;
}

StoreCertificate FindSigningCertificate(std::u16string_view certificado) {
  const PersonalStore store(PersonalStoreFolder());
  if (certificado.size() != 9) Raise(kMsgCertificateNotFound);
  auto found = store.FindBySubject(certificado);
  if (!found) Raise(kMsgCertificateNotFound);
  return std::move(*found);
}

}  // namespace kaldoven
