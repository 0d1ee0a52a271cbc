// Helpers shared by the component and service tests: temporary folders, the test PKI, detached
// signatures like FIRMA makes them, and verifyd run as a child process.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The test PKI of tests/support/make_test_pki.sh, built once per build tree and shared.
const std::filesystem::path& TestPki();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// The uppercase hex SHA-1 of `document`: the text that signatures are made over.
std::string DigestText(std::string_view document);

// A detached PKCS#7 (DER) with SHA-1 over DigestText(document), signed with the PKI's NAME.crt
// and NAME.key and carrying the certificate.
std::string SignDocument(std::string_view document, const std::string& name);

// A ".f64" container for `document` and `signatureDer`, written to `path`.
void WriteTestContainer(const std::filesystem::path& path, std::string_view fileName,
                        std::string_view document, std::string_view signatureDer);

// A child process whose stdout is read line by line; terminated and reaped on destruction.
class Child {
 public:
  // Runs `argv[0]` with `argv`; stderr goes to `stderrFile` when given, else is inherited.
  Child(const std::vector<std::string>& argv, const std::filesystem::path& stderrFile = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of stdout without its LF; empty on end of output or after `timeoutSeconds`.
  std::string ReadLine(int timeoutSeconds = 60);
  // Whether it is still running (reaps it when it has ended).
  bool Running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  int status_ = -1;
};

// verifyd on a free loopback port with the test PKI (server cert, CA trusted, CA's CRL).
class Verifyd {
 public:
  explicit Verifyd(const std::filesystem::path& logFile = {}, std::vector<std::string> extraArgs = {});
  int port() const { return port_; }
  std::string url() const;
  Child& process() { return child_; }

 private:
  Child child_;
  int port_ = 0;
};

// A loopback port that nothing listens on: a service that is down.
int ClosedLoopbackPort();

// A loopback server that takes every connection and never says a word: a stalled service.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }
  std::string url() const;  // an https URL on it
  int accepted() const { return accepted_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The processes whose parent is this one, and this process's thread count (from /proc).
std::vector<pid_t> ChildProcesses();
int ThreadCount();

// `text` single-quoted for /bin/sh.
std::string Quote(const std::string& text);

struct CommandResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

// Runs a /bin/sh command line and collects what it prints.
CommandResult RunCommand(const std::string& command);

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace testing_support
