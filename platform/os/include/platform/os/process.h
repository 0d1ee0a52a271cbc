// Programs the component runs, and the command line of its own program.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// Runs `program` (searched on PATH when the name holds no separator, never through a shell) with
// `argument` as its one argument, and returns the first line it prints on standard output, without
// the line end (LF, or CR LF); at most `maxLength` bytes are kept. std::nullopt when it cannot be
// run or does not end with status 0. Meant for secrets: the line is read into a string reserved
// once (so growing leaves no copies) and the read buffers are wiped.
std::optional<std::string> FirstLineOfProgram(const std::string& program, const std::string& argument,
                                              size_t maxLength);

// The program's arguments after its own name, as UTF-16. Bytes that are not UTF-8 become unpaired
// surrogates (text::Utf8ToUtf16KeepingInvalidBytes), which PathFromUtf16 refuses.
std::vector<std::u16string> CommandArguments(int argc, char** argv);

// Whether the descriptor (0 standard input, 1 standard output, 2 standard error) is a terminal.
bool IsTerminal(int fd);

// Lowers this process's scheduling priority, so that it gives way to the programs the user is
// working with (a worker of a long batch); false when the system refused.
bool RunInBackground();

// Writes `line` and a line end to `out` in the console's encoding (UTF-8 here).
void PrintLine(std::FILE* out, std::u16string_view line);

}  // namespace platform::os
