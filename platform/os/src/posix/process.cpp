#include "platform/os/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/text/utf.h"

extern char** environ;

namespace platform::os {

std::optional<std::string> FirstLineOfProgram(const std::string& program, const std::string& argument,
                                              size_t maxLength) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }

  // Reserved once so that growing never leaves copies of the secret in freed memory.
  std::string line;
  line.reserve(maxLength);
  std::array<char, 256> buffer;
  bool complete = false;
  while (!complete) {
    const auto n = ::read(fds[0], buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !complete; ++i) {
      if (buffer[i] == '\n') {
        complete = true;
      } else if (line.size() < maxLength) {
        line += buffer[i];
      }
    }
  }
  ::explicit_bzero(buffer.data(), buffer.size());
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
    ::explicit_bzero(line.data(), line.size());
    return std::nullopt;
  }
  return line;
}

std::vector<std::u16string> CommandArguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  // Bytes that are not UTF-8 stay marked, so that a path made of them is refused rather than
  // silently turned into another name.
  for (int i = 1; i < argc; ++i) arguments.push_back(text::Utf8ToUtf16KeepingInvalidBytes(argv[i]));
  return arguments;
}

void PrintLine(std::FILE* out, std::u16string_view line) {
  const std::string text = text::Utf16ToUtf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool RunInBackground() {
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, 0);
  if (now == -1 && errno != 0) return false;
  return ::setpriority(PRIO_PROCESS, 0, std::min(now + 5, 19)) == 0;
}

}  // namespace platform::os
