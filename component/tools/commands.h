// The subcommands of the `kaldoven` command; each gets the arguments after its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kaldoven::tools {

using Arguments = std::vector<std::u16string>;

int RunVerifica(const Arguments& args);
int RunVerificaLote(const Arguments& args);
int RunFirma(const Arguments& args);
int RunRegister(const Arguments& args, bool unregister);

inline bool IsHelp(std::u16string_view arg) {
  return arg == u"--help" || arg == u"-h";
}

}  // namespace kaldoven::tools
