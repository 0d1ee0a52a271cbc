// The subcommands of the `kaldoven` command; each gets the arguments after its name.
#pragma once

namespace kaldoven::tools {

int RunVerifica(int argc, char** argv);
int RunFirma(int argc, char** argv);
int RunRegister(int argc, char** argv, bool unregister);

}  // namespace kaldoven::tools
