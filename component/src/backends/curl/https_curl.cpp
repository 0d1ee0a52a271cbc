// The HTTPS back end on libcurl: proxies from the standard environment variables, the system's CAs
// plus the configured CA file.
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "backends/https.h"
#include "messages.h"
#include "platform/text/form_stream.h"

namespace kaldoven {
namespace {

constexpr char kUserAgent[] = "Microsoft Internet Browser";
// Larger than libcurl's 64 KiB default: fewer callback rounds for a document of many megabytes.
constexpr long kUploadBuffer = 512 * 1024;

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only http and https, with a host: what the URL splitting of the exchange accepts.
bool UsableUrl(const std::string& text) {
  CurlPtr<CURLU> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const std::string_view s(scheme);
  const bool ok = s == "https" || s == "http";
  curl_free(scheme);
  char* host = nullptr;
  if (!ok || curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  curl_free(host);
  return true;
}

size_t ReadBody(char* buffer, size_t size, size_t count, void* body) {
  return static_cast<platform::text::FormUrlEncodeStream*>(body)->Read(buffer, size * count);
}

int SeekBody(void* body, curl_off_t offset, int origin) {
  // libcurl rewinds only to resend from the start.
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  static_cast<platform::text::FormUrlEncodeStream*>(body)->Rewind();
  return CURL_SEEKFUNC_OK;
}

struct AnswerSink {
  std::string* text;
  size_t received = 0;
};

size_t WriteAnswer(char* data, size_t size, size_t count, void* sink) {
  auto& s = *static_cast<AnswerSink*>(sink);
  const size_t n = size * count;
  s.received += n;
  if (s.received > kMaxAnswerBytes) return 0;  // libcurl fails the transfer
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != '\r') *s.text += data[i];
  }
  return n;
}

// Adds the certificates of a PEM file to `store`; false when the file holds none or cannot be read.
bool AddCertificates(X509_STORE* store, const std::string& file) {
  BIO* bio = BIO_new_file(file.c_str(), "r");
  if (store == nullptr || bio == nullptr) {
    BIO_free(bio);
    return false;
  }
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509* cert = sk_X509_INFO_value(infos, i)->x509;
    if (cert != nullptr && X509_STORE_add_cert(store, cert) == 1) ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  return added > 0;
}

// Adds the certificates of the configured CA file to the verify store libcurl has already filled
// with the system CAs, so a private service is trusted without distrusting the public ones.
CURLcode AddCaFile(CURL*, void* sslContext, void* caFile) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  return AddCertificates(store, *static_cast<const std::string*>(caFile)) ? CURLE_OK
                                                                          : CURLE_SSL_CACERT_BADFILE;
}

// The system CAs and the configured CA file in one store, read once; OpenSSL stores are safe to
// share between connections and threads. The exchanges of a batch also share their connections
// and TLS sessions: the next container goes over a connection already verified, or resumes its
// session, instead of a full handshake each time (most of a small verification's cost on both
// sides).
class CurlTrust : public VerificationTrust {
 public:
  CurlTrust(X509_STORE* store, std::string caFile) : store_(store), caFile_(std::move(caFile)) {
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    if (curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
      curl_share_cleanup(share_);
      share_ = nullptr;
    }
  }
  ~CurlTrust() override {
    if (share_ != nullptr) curl_share_cleanup(share_);
    X509_STORE_free(store_);
  }
  CurlTrust(const CurlTrust&) = delete;
  CurlTrust& operator=(const CurlTrust&) = delete;

  X509_STORE* store() const { return store_; }
  const std::string& caFile() const { return caFile_; }
  // Null when it could not be set up: each exchange then has its own connection.
  CURLSH* share() const { return share_; }

 private:
  static std::mutex& MutexFor(void* self, curl_lock_data data) {
    auto& locks = static_cast<CurlTrust*>(self)->locks_;
    return locks[static_cast<size_t>(data) % locks.size()];
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) { MutexFor(self, data).lock(); }
  static void Unlock(CURL*, curl_lock_data data, void* self) { MutexFor(self, data).unlock(); }

  X509_STORE* store_;
  std::string caFile_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// Puts the shared store in place of the empty one libcurl made (it was told to read no CAs).
CURLcode UseTrust(CURL*, void* sslContext, void* trust) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<const CurlTrust*>(trust)->store());
  return CURLE_OK;
}

template <typename T>
void Set(CURL* curl, CURLoption option, T value) {
  if (curl_easy_setopt(curl, option, value) != CURLE_OK) Raise(kMsgNoConnection);
}

}  // namespace

std::unique_ptr<const VerificationTrust> MakeVerificationTrust(const VerificaSettings& settings) {
  GlobalInit();
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  auto trust = std::make_unique<CurlTrust>(store, settings.caFile);
  // What libcurl would read at each connection: its default CA bundle and folder.
  if (info->cainfo != nullptr && X509_STORE_load_file(store, info->cainfo) != 1) return nullptr;
  if (info->capath != nullptr && X509_STORE_load_path(store, info->capath) != 1) return nullptr;
  if (!settings.caFile.empty() && !AddCertificates(store, settings.caFile)) return nullptr;
  // The chain flags libcurl sets on its own store when it verifies the peer.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return trust;
}

void SendVerificationRequest(VerificationRequest& request, const VerificaSettings& settings,
                             const VerificationTrust* trust) {
  if (!UsableUrl(request.url)) Raise(kMsgNoConnection);
  GlobalInit();
  CurlPtr<CURL> curl(curl_easy_init());
  if (!curl) Raise(kMsgNoConnection);
  CURL* c = curl.get();

  platform::text::FormUrlEncodeStream body(request.body);
  const auto length = static_cast<curl_off_t>(body.EncodedSize());

  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  if (headers != nullptr) headers = curl_slist_append(headers, "Accept:");  // no accept types
  CurlPtr<curl_slist> headerList(headers);
  if (!headers) Raise(kMsgNoConnection);

  request.response.clear();
  AnswerSink sink{&request.response};

  Set(c, CURLOPT_URL, request.url.c_str());
  Set(c, CURLOPT_PROTOCOLS_STR, "http,https");
  Set(c, CURLOPT_USERAGENT, kUserAgent);
  Set(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Set(c, CURLOPT_POST, 1L);
  Set(c, CURLOPT_HTTPHEADER, headers);
  Set(c, CURLOPT_POSTFIELDSIZE_LARGE, length);
  Set(c, CURLOPT_READFUNCTION, &ReadBody);
  Set(c, CURLOPT_READDATA, &body);
  Set(c, CURLOPT_SEEKFUNCTION, &SeekBody);
  Set(c, CURLOPT_SEEKDATA, &body);
  Set(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
  Set(c, CURLOPT_WRITEFUNCTION, &WriteAnswer);
  Set(c, CURLOPT_WRITEDATA, &sink);
  Set(c, CURLOPT_FOLLOWLOCATION, 0L);
  Set(c, CURLOPT_SSL_VERIFYPEER, 1L);
  Set(c, CURLOPT_SSL_VERIFYHOST, 2L);
  const auto* shared = dynamic_cast<const CurlTrust*>(trust);
  if (shared != nullptr && shared->caFile() == settings.caFile) {
    Set(c, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    Set(c, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    Set(c, CURLOPT_SSL_CTX_FUNCTION, &UseTrust);
    Set(c, CURLOPT_SSL_CTX_DATA, shared);
    if (shared->share() != nullptr) Set(c, CURLOPT_SHARE, shared->share());
  } else if (!settings.caFile.empty()) {
    Set(c, CURLOPT_SSL_CTX_FUNCTION, &AddCaFile);
    Set(c, CURLOPT_SSL_CTX_DATA, &settings.caFile);
  }
  Set(c, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
  Set(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Set(c, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
  Set(c, CURLOPT_NOSIGNAL, 1L);

  if (curl_easy_perform(c) != CURLE_OK) Raise(kMsgNoConnection);
  if (!request.response.empty() && request.response.back() != '\n') request.response += '\n';
}

}  // namespace kaldoven
