/*
 * Runs a program for the first line of its output, and handles the component's own arguments,
 * console output and priority on Windows. FirstLineOfProgram quotes both strings into one command
 * line, starts the child with a pipe as its standard output, reads up to the line end, and then
 * waits for the exit status, which decides whether the line is returned.
 */
#include "platform/os/process.h"

#include <windows.h>
// needs the types of windows.h
#include <io.h>
#include <shellapi.h>

#include <array>

#include "platform/text/utf.h"
#include "wide.h"

namespace platform::os {
namespace {

// One argument quoted so that the program's command-line parser gives it back unchanged.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are held back until the next character is known, since they are special only
    // before a quote. One backslash followed by a quote comes out as 1 * 2 + 1 = 3 backslashes and
    // the quote.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

std::optional<std::string> FirstLineOfProgram(const std::string& program, const std::string& argument,
                                              size_t maxLength) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::nullopt;
  // Both ends were created inheritable, but the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = Quoted(win32::Widen(program)) + L" " + Quoted(win32::Widen(argument));
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, so it gets a writable string. Handle inheritance
  // has to be on for the pipe to reach the child.
  const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
  // While this process held a write end, a child that exits without printing a line end would
  // leave ReadFile waiting forever.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return std::nullopt;
  }

  // Reserved once so that growing never leaves copies of the secret in freed memory.
  std::string line;
  line.reserve(maxLength);
  std::array<char, 256> buffer;
  bool complete = false;
  DWORD n = 0;
  while (!complete && ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) &&
         n > 0) {
    // Bytes beyond maxLength are read but dropped, and so is what follows the line end.
    for (DWORD i = 0; i < n && !complete; ++i) {
      if (buffer[i] == '\n') {
        complete = true;
      } else if (line.size() < maxLength) {
        line += buffer[i];
      }
    }
  }
  SecureZeroMemory(buffer.data(), buffer.size());
  // Closed before the wait: a child with more to print gets an error instead of blocking on a full
  // pipe, which would hold up the wait below.
  CloseHandle(readEnd);

  // Starts as a failure, so the line is refused if the exit code cannot be read.
  DWORD status = 1;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (status != 0) {
    SecureZeroMemory(line.data(), line.size());
    return std::nullopt;
  }
  return line;
}

// The wide command line, whatever the ANSI `argv` made of it.
std::vector<std::u16string> CommandArguments(int, char**) {
  std::vector<std::u16string> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::ToU16(argv[i]));
  LocalFree(argv);
  return arguments;
}

// A console shows UTF-16 as it is; a file or a pipe gets UTF-8.
void PrintLine(std::FILE* out, std::u16string_view line) {
  const HANDLE handle = GetStdHandle(out == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if ((out == stdout || out == stderr) && GetConsoleMode(handle, &mode)) {
    // WriteConsoleW bypasses the stdio buffer, so text still held there has to go out first to
    // keep the lines in order.
    std::fflush(out);
    const std::wstring text = std::wstring(line.begin(), line.end()) + L"\r\n";
    DWORD written = 0;
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string text = text::Utf16ToUtf8(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
}

bool IsTerminal(int fd) {
  return _isatty(fd) != 0;
}

bool RunInBackground() {
  return SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS) != 0;
}

}  // namespace platform::os
