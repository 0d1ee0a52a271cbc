/*
 * Gives tests real surroundings to run against: files on disk, signed containers, child processes,
 * sockets and environment variables. SignDocument and Verifyd both take their keys from TestPki,
 * so the first use of either may run the PKI script. Verifyd starts its service through Child and
 * learns the port from the first line of output. The classes acquire in the constructor and give
 * back in the destructor, and setup failures surface as exceptions from Fail.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "container.h"
#include "platform/text/codecs.h"

extern char** environ;

namespace testing_support {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The string must be writable: mkdtemp replaces the X's in
  // place, so it holds the real folder name afterwards.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kaldoven-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

const std::filesystem::path& TestPki() {
  // The initialiser runs once even when threads arrive together. If the script fails, the
  // exception leaves the static uninitialised and the next call tries again.
  static const std::filesystem::path pki = [] {
    std::filesystem::path dir = KALDOVEN_TEST_PKI_DIR;
    const std::string command = std::string("bash '") + KALDOVEN_MAKE_TEST_PKI + "' '" + dir.string() + "'";
    if (std::system(command.c_str()) != 0) Fail("make_test_pki.sh failed");
    return dir;
  }();
  return pki;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

std::string DigestText(std::string_view document) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(document.data(), document.size(), digest, &length, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // The high four bits come first: byte 0xA7 appends "A7", and the 20 bytes of a SHA-1 become 40
  // characters.
  for (unsigned int i = 0; i < length; ++i) text += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return text;
}

std::string SignDocument(std::string_view document, const std::string& name) {
  using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
  BioPtr certBio(BIO_new_file((TestPki() / (name + ".crt")).c_str(), "r"));
  BioPtr keyBio(BIO_new_file((TestPki() / (name + ".key")).c_str(), "r"));
  if (!certBio || !keyBio) Fail("no PKI files for " + name);
  std::unique_ptr<X509, Deleter<X509, X509_free>> cert(
      PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key) Fail("cannot load " + name);

  const std::string digest = DigestText(document);
  BioPtr content(BIO_new_mem_buf(digest.data(), static_cast<int>(digest.size())));
  // PARTIAL leaves the structure open for a signer, DETACHED keeps the content out of the result,
  // and BINARY stops OpenSSL from translating line ends before hashing.
  const int flags = PKCS7_PARTIAL | PKCS7_DETACHED | PKCS7_BINARY;
  std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>> p7(
      PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
  // Adding the signer separately allows SHA-1 to be named as its digest. PKCS7_final then hashes
  // the content, which is the hex text and not the document, and completes the signature, so it
  // comes last.
  if (!p7 || PKCS7_sign_add_signer(p7.get(), cert.get(), key.get(), EVP_sha1(), flags) == nullptr ||
      PKCS7_final(p7.get(), content.get(), flags) != 1) {
    Fail("signing failed");
  }
  // Given a null pointer, i2d_PKCS7 allocates the buffer itself, and that buffer must go back
  // through OPENSSL_free.
  unsigned char* der = nullptr;
  const int n = i2d_PKCS7(p7.get(), &der);
  if (n <= 0) Fail("encoding failed");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

void WriteTestContainer(const std::filesystem::path& path, std::string_view fileName,
                        std::string_view document, std::string_view signatureDer) {
  kaldoven::F64Container c;
  c.fileName = fileName;
  c.documentBase64 = platform::text::Base64Encode(document);
  c.signatureBase64 = platform::text::Base64Encode(signatureDer);
  if (!kaldoven::WriteContainer(path, c)) Fail("cannot write container " + path.string());
}

Child::Child(const std::vector<std::string>& argv, const std::filesystem::path& stderrFile) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the new program; the copy that dup2 places on stdout
  // does not carry the flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) Fail("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  if (!stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn does no PATH search, so argv[0] must be a path, and it returns the error number
  // instead of setting errno.
  const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent's write end is closed by now; left open, it would keep ReadLine from seeing the end
  // of output when the child exits.
  out_ = pipeFds[0];
  // A constructor that throws gets no destructor call, so the read end is closed by hand.
  if (rc != 0) {
    ::close(out_);
    Fail("cannot start " + argv[0]);
  }
}

Child::~Child() {
  // Running() reaps a child that has already ended, so the signal goes to a live one. The wait has
  // no time limit: the child has to end on SIGTERM.
  if (Running()) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status_, 0);
  }
  if (out_ >= 0) ::close(out_);
}

bool Child::Running() {
  // status_ stays -1 until the child is reaped. After that its pid may belong to another process,
  // so it is not waited for again.
  if (status_ != -1) return false;
  const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
  if (r == 0) {
    status_ = -1;
    return true;
  }
  return false;
}

std::string Child::ReadLine(int timeoutSeconds) {
  for (;;) {
    // Buffered lines are served before the pipe is touched, since one read may bring several:
    // "a\nb\nc" gives "a", then "b", and leaves "c" waiting for its LF.
    if (const auto lf = pending_.find('\n'); lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      return line;
    }
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, timeoutSeconds * 1000) <= 0) return {};
    char buffer[4096];
    const auto n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

Verifyd::Verifyd(const std::filesystem::path& logFile, std::vector<std::string> extraArgs)
    : child_(
          [&] {
            const auto& pki = TestPki();
            std::vector<std::string> argv = {KALDOVEN_VERIFYD,
                                             "--listen",
                                             "127.0.0.1:0",
                                             "--cert",
                                             (pki / "server.crt").string(),
                                             "--key",
                                             (pki / "server.key").string(),
                                             "--trust",
                                             (pki / "ca.crt").string(),
                                             "--crl",
                                             (pki / "ca.crl").string()};
            argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
            return argv;
          }(),
          logFile) {
  const std::string line = child_.ReadLine();
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) Fail("verifyd did not start: '" + line + "'");
  port_ = std::stoi(line.substr(prefix.size()));
}

std::string Verifyd::url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/sincertificados";
}

SilentServer::SilentServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // The zeroed sin_port asks the kernel for a free port, and getsockname reads back which one it
  // gave, in network byte order.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    Fail("silent server cannot listen");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] {
    std::vector<int> held;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms limit lets the loop look at stop_ regularly; a blocking accept could leave the
      // destructor stuck in join.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      held.push_back(fd);  // read nothing, answer nothing
      ++accepted_;
    }
    for (const int fd : held) ::close(fd);
  });
}

SilentServer::~SilentServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

std::string SilentServer::url() const {
  return "https://127.0.0.1:" + std::to_string(port_) + "/sincertificados";
}

std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  const pid_t self = ::getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold blanks and parentheses, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    // Children that have ended but were not reaped still have a stat entry, so they count too.
    if (parent == self) children.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return children;
}

int ThreadCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code. A shell killed by a signal gives -1, the same
  // as a failed popen.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // had_ separates a variable that was unset from one set to an empty string. The value is copied
  // because setenv may invalidate getenv's pointer.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// The kernel picks a free port for the bind, and the socket closes without ever listening, so a
// connection there is refused.
int ClosedLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), length);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

}  // namespace testing_support
