#include "askpass.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace kaldoven {
namespace {

// Longest password line kept; the rest of a longer line is read and dropped.
constexpr size_t kMaxPasswordLength = 1024;

}  // namespace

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

}  // namespace kaldoven
