#include "backends/pkcs11/pkcs11_module.h"

#include <p11-kit/p11-kit.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "backends/openssl/raw_signature.h"

namespace kaldoven::pkcs11 {
namespace {

using openssl::RawKeyType;
using openssl::StoreEntry;
using openssl::StoreFailure;

// A fixed-size, blank-padded PKCS#11 text without its padding.
std::string Text(const CK_UTF8CHAR* text, size_t size) {
  std::string out(reinterpret_cast<const char*>(text), size);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

class Session {
 public:
  Session(CK_FUNCTION_LIST* module, CK_SLOT_ID slot) : module_(module) {
    rv_ = module_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle_);
  }
  ~Session() {
    if (rv_ == CKR_OK) module_->C_CloseSession(handle_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool open() const { return rv_ == CKR_OK; }
  CK_SESSION_HANDLE handle() const { return handle_; }

  // The attribute's value; std::nullopt when the object has none or it cannot be read.
  std::optional<std::vector<uint8_t>> Attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    if (module_->C_GetAttributeValue(handle_, object, &attribute, 1) != CKR_OK ||
        attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
      return std::nullopt;
    }
    std::vector<uint8_t> value(attribute.ulValueLen);
    attribute.pValue = value.data();
    if (module_->C_GetAttributeValue(handle_, object, &attribute, 1) != CKR_OK) return std::nullopt;
    value.resize(attribute.ulValueLen);
    return value;
  }

  // The objects that match every attribute of the template, in the order the token yields them.
  std::vector<CK_OBJECT_HANDLE> Find(std::vector<CK_ATTRIBUTE> attributes) const {
    std::vector<CK_OBJECT_HANDLE> objects;
    if (module_->C_FindObjectsInit(handle_, attributes.data(), attributes.size()) != CKR_OK) return objects;
    CK_OBJECT_HANDLE batch[32];
    CK_ULONG count = 0;
    while (module_->C_FindObjects(handle_, batch, 32, &count) == CKR_OK && count > 0) {
      objects.insert(objects.end(), batch, batch + count);
    }
    module_->C_FindObjectsFinal(handle_);
    return objects;
  }

 private:
  CK_FUNCTION_LIST* module_;
  CK_SESSION_HANDLE handle_ = 0;
  CK_RV rv_ = CKR_GENERAL_ERROR;
};

// Logs out at the end of a scope what the scope logged in, so the token is left as it was found.
class LoginScope {
 public:
  LoginScope(CK_FUNCTION_LIST* module, CK_SESSION_HANDLE session) : module_(module), session_(session) {}
  ~LoginScope() {
    if (loggedIn_) module_->C_Logout(session_);
  }
  LoginScope(const LoginScope&) = delete;
  LoginScope& operator=(const LoginScope&) = delete;
  void LoggedIn() { loggedIn_ = true; }

 private:
  CK_FUNCTION_LIST* module_;
  CK_SESSION_HANDLE session_;
  bool loggedIn_ = false;
};

class TokenKey final : public openssl::PrivateKey {
 public:
  // The module belongs to the store, which outlives its keys.
  TokenKey(CK_FUNCTION_LIST* module, CK_SLOT_ID slot, std::string token, std::vector<uint8_t> id)
      : module_(module), slot_(slot), token_(std::move(token)), id_(std::move(id)) {}

  // Any failure, a token taken out meanwhile included, gives no signature.
  std::optional<std::vector<uint8_t>> SignSha1(std::span<const uint8_t> data) const override {
    const Session session(module_, slot_);
    CK_TOKEN_INFO token{};
    CK_SESSION_INFO state{};
    if (!session.open() || module_->C_GetTokenInfo(slot_, &token) != CKR_OK ||
        module_->C_GetSessionInfo(session.handle(), &state) != CKR_OK) {
      return std::nullopt;
    }

    // The PIN is asked once at most and never tried twice: cards lock after a few wrong ones.
    std::string pin;
    openssl::Wipe wipe(pin);
    bool asked = false;
    const auto login = [&](CK_USER_TYPE user) {
      CK_RV rv;
      if (token.flags & CKF_PROTECTED_AUTHENTICATION_PATH) {
        rv = module_->C_Login(session.handle(), user, nullptr, 0);  // the reader's own keypad
      } else {
        if (!asked) {
          asked = true;
          auto answer = openssl::AskPassword("PIN de " + token_ + ": ");
          if (!answer) return false;
          pin.swap(*answer);  // the wiped string now holds the answer's buffer
        }
        rv = module_->C_Login(session.handle(), user, reinterpret_cast<CK_UTF8CHAR*>(pin.data()), pin.size());
      }
      return rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN;
    };
    LoginScope scope(module_, session.handle());
    const bool loggedIn = state.state == CKS_RO_USER_FUNCTIONS || state.state == CKS_RW_USER_FUNCTIONS;
    if ((token.flags & CKF_LOGIN_REQUIRED) && !loggedIn) {
      if (!login(CKU_USER)) return std::nullopt;
      scope.LoggedIn();
    }

    // The private key beside the certificate: the same CKA_ID.
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    std::vector<uint8_t> id = id_;  // the template wants it writable
    const auto keys = session.Find({{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, id.data(), id.size()}});
    if (id.empty() || keys.empty()) return std::nullopt;
    const CK_OBJECT_HANDLE key = keys.front();
    const auto keyType = session.Attribute(key, CKA_KEY_TYPE);
    CK_KEY_TYPE type = ~CK_KEY_TYPE{0};
    if (keyType && keyType->size() == sizeof type) std::memcpy(&type, keyType->data(), sizeof type);
    if (type != CKK_RSA && type != CKK_EC) return std::nullopt;
    const RawKeyType raw = type == CKK_RSA ? RawKeyType::kRsa : RawKeyType::kEcdsa;
    auto input = openssl::RawSigningInput(raw, data);
    if (!input) return std::nullopt;

    CK_MECHANISM mechanism{raw == RawKeyType::kRsa ? CKM_RSA_PKCS : CKM_ECDSA, nullptr, 0};
    if (module_->C_SignInit(session.handle(), &mechanism, key) != CKR_OK) return std::nullopt;
    // A key that wants its PIN for every use (a qualified signature key) gets the same PIN again.
    const auto always = session.Attribute(key, CKA_ALWAYS_AUTHENTICATE);
    if (always && always->size() == sizeof(CK_BBOOL) && (*always)[0] == CK_TRUE &&
        !login(CKU_CONTEXT_SPECIFIC)) {
      return std::nullopt;
    }

    CK_ULONG size = 0;
    if (module_->C_Sign(session.handle(), input->data(), input->size(), nullptr, &size) != CKR_OK)
      return std::nullopt;
    std::vector<uint8_t> value(size);
    if (module_->C_Sign(session.handle(), input->data(), input->size(), value.data(), &size) != CKR_OK)
      return std::nullopt;
    value.resize(size);
    return openssl::SignatureValue(raw, std::move(value));
  }

 private:
  CK_FUNCTION_LIST* module_;
  CK_SLOT_ID slot_;
  std::string token_;
  std::vector<uint8_t> id_;
};

// Whether a list of program names from a module's p11-kit configuration holds `name`.
bool ListsProgram(const char* list, std::string_view name) {
  std::string_view rest = list == nullptr ? std::string_view() : list;
  while (!rest.empty()) {
    const auto end = rest.find_first_of(", \t");
    if (rest.substr(0, end) == name) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

// What p11-kit's proxy module offers: the registered modules it loads itself. The trust module,
// which holds trust anchors and no one's personal certificates, is not among them.
bool OfferedByProxy(CK_FUNCTION_LIST* module) {
  std::unique_ptr<char, decltype(&free)> enable(p11_kit_config_option(module, "enable-in"), &free);
  std::unique_ptr<char, decltype(&free)> disable(p11_kit_config_option(module, "disable-in"), &free);
  return (!enable || ListsProgram(enable.get(), "p11-kit-proxy")) &&
         !ListsProgram(disable.get(), "p11-kit-proxy");
}

bool NamesP11KitProxy(const std::string& module) {
  return std::filesystem::path(module).filename() == "p11-kit-proxy.so";
}

// One module, or p11-kit's registered modules when the proxy module is named: p11-kit refuses to
// load its proxy as a module, and offers the same modules through its own loader.
class Pkcs11Modules final : public openssl::CertificateStore {
 public:
  Pkcs11Modules(const std::string& module, crypto::StoreReport report)
      : name_(module), report_(std::move(report)) {
    if (NamesP11KitProxy(module)) {
      loaded_ = p11_kit_modules_load(nullptr, 0);
      if (loaded_ == nullptr) throw StoreFailure("p11-kit's modules cannot be loaded");
      for (CK_FUNCTION_LIST** m = loaded_; *m != nullptr; ++m) {
        if (!OfferedByProxy(*m)) continue;
        std::unique_ptr<char, decltype(&free)> name(p11_kit_module_get_name(*m), &free);
        Initialize(*m, name ? name.get() : "?");
      }
    } else {
      single_ = p11_kit_module_load(module.c_str(), 0);
      if (single_ == nullptr)
        throw StoreFailure(std::string("the module cannot be loaded: ") + p11_kit_message());
      if (const CK_RV rv = p11_kit_module_initialize(single_); rv != CKR_OK) {
        p11_kit_module_release(single_);
        throw StoreFailure(std::string("the module cannot be initialised: ") + p11_kit_strerror(rv));
      }
      modules_.push_back({single_, {}});
    }
  }
  ~Pkcs11Modules() override {
    for (const auto& module : modules_) p11_kit_module_finalize(module.functions);
    if (single_ != nullptr) p11_kit_module_release(single_);
    if (loaded_ != nullptr) p11_kit_modules_release(loaded_);
  }
  Pkcs11Modules(const Pkcs11Modules&) = delete;
  Pkcs11Modules& operator=(const Pkcs11Modules&) = delete;

  void Offer(const Take& take) const override {
    for (const auto& module : modules_) {
      for (const CK_SLOT_ID slot : Slots(module)) {
        if (OfferToken(module, slot, take)) return;
      }
    }
  }

 private:
  struct Module {
    CK_FUNCTION_LIST* functions;
    std::string name;  // a registered module's name; empty for the one module named
  };

  void Initialize(CK_FUNCTION_LIST* module, const std::string& name) {
    if (const CK_RV rv = p11_kit_module_initialize(module); rv != CKR_OK) {
      Report(name + " cannot be initialised: " + p11_kit_strerror(rv));
      return;
    }
    modules_.push_back({module, name});
  }

  // The slots that hold a token, in the module's order.
  std::vector<CK_SLOT_ID> Slots(const Module& module) const {
    CK_ULONG count = 0;
    std::vector<CK_SLOT_ID> slots;
    if (module.functions->C_GetSlotList(CK_TRUE, nullptr, &count) == CKR_OK) {
      slots.resize(count);
      if (module.functions->C_GetSlotList(CK_TRUE, slots.data(), &count) == CKR_OK) {
        slots.resize(count);
        return slots;
      }
    }
    Report(Where(module, "") + "the slots cannot be listed");
    return {};
  }

  // Offers the token's certificates; true when one was taken.
  bool OfferToken(const Module& module, CK_SLOT_ID slot, const Take& take) const {
    CK_FUNCTION_LIST* functions = module.functions;
    CK_TOKEN_INFO info{};
    if (functions->C_GetTokenInfo(slot, &info) != CKR_OK) {
      Report(Where(module, "") + "the token in slot " + std::to_string(slot) + " cannot be read");
      return false;
    }
    if (!(info.flags & CKF_TOKEN_INITIALIZED)) return false;
    const std::string token = Text(info.label, sizeof info.label);
    const std::string where = Where(module, "token \"" + token + "\"");
    const Session session(functions, slot);
    if (!session.open()) {
      Report(where + ": the token cannot be opened");
      return false;
    }
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    const auto objects = session.Find({{CKA_CLASS, &certificateClass, sizeof certificateClass},
                                       {CKA_CERTIFICATE_TYPE, &x509, sizeof x509}});
    for (const CK_OBJECT_HANDLE object : objects) {
      const auto der = session.Attribute(object, CKA_VALUE);
      if (!der) continue;
      const unsigned char* p = der->data();
      openssl::X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
      if (!certificate) continue;
      auto id = session.Attribute(object, CKA_ID).value_or(std::vector<uint8_t>{});
      StoreEntry candidate{std::move(certificate),
                           std::make_unique<TokenKey>(functions, slot, token, std::move(id))};
      if (take(where, candidate)) return true;
    }
    return false;
  }

  // Where in the store: the registered module's name first, when there are several.
  static std::string Where(const Module& module, const std::string& inside) {
    if (module.name.empty()) return inside;
    return inside.empty() ? module.name + ": " : module.name + ", " + inside;
  }

  void Report(const std::string& what) const {
    if (report_) report_("PKCS#11 module " + name_ + ": " + what);
  }

  std::string name_;
  crypto::StoreReport report_;
  CK_FUNCTION_LIST* single_ = nullptr;
  CK_FUNCTION_LIST** loaded_ = nullptr;
  std::vector<Module> modules_;  // the initialised ones
};

}  // namespace

std::unique_ptr<openssl::CertificateStore> OpenPkcs11Module(const std::string& module,
                                                            const crypto::StoreReport& report) {
  return std::make_unique<Pkcs11Modules>(module, report);
}

}  // namespace kaldoven::pkcs11
