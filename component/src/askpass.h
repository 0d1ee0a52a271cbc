// Passwords and PINs for the stores: asked through the program the user names, never stored.
#pragma once

#include <openssl/crypto.h>

#include <optional>
#include <string>

namespace kaldoven {

// The first line that the program named by KALDOVEN_ASKPASS prints when called with `prompt` as
// its one argument (spawned directly, without a shell); std::nullopt when the variable is unset or
// the program cannot run or fails.
std::optional<std::string> AskPassword(const std::string& prompt);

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

}  // namespace kaldoven
