// kaldoven register|unregister [MODULE]: calls the module's DllRegisterServer or
// DllUnregisterServer, which write or remove its entries in the class registry.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"

namespace kaldoven::tools {
namespace {

void Help(std::FILE* out, const char* name) {
  std::fprintf(out,
               "usage: kaldoven %s [MODULE]\n"
               "%s the in-process server MODULE (default: libkaldoven.so in the lib folder beside\n"
               "this command's bin folder) in the class registry:\n"
               "$SORVANI_CLASSES_ROOT, else $XDG_CONFIG_HOME/sorvani/classes.reg, else\n"
               "~/.config/sorvani/classes.reg.\n",
               name, std::strcmp(name, "register") == 0 ? "Registers" : "Unregisters");
}

// ../lib/libkaldoven.so from the folder of this executable: the layout of both the build tree
// and an installation (bin/ and lib/ side by side).
std::filesystem::path DefaultModule() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (self.parent_path() / ".." / "lib" / "libkaldoven.so").lexically_normal();
}

}  // namespace

int RunRegister(int argc, char** argv, bool unregister) {
  const char* name = unregister ? "unregister" : "register";
  if (argc >= 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
    Help(stdout, name);
    return 0;
  }
  if (argc > 1) {
    Help(stderr, name);
    return 2;
  }
  std::filesystem::path module = argc == 1 ? std::filesystem::path(argv[0]) : DefaultModule();
  if (module.empty()) {
    std::fprintf(stderr, "kaldoven %s: cannot find the module; name it on the command line\n", name);
    return 2;
  }
  // An absolute path, so that the loader does not search its library path for a bare name and
  // the registry records where the module really is.
  std::error_code ec;
  module = std::filesystem::absolute(module, ec).lexically_normal();
  if (ec || !std::filesystem::is_regular_file(module, ec)) {
    std::fprintf(stderr, "kaldoven %s: no such module: %s\n", name, module.c_str());
    return 1;
  }
  const com::HRESULT hr = com::CallModuleRegistration(module.string(), unregister);
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "kaldoven %s: %s failed for %s (HRESULT 0x%08X)\n", name,
                 unregister ? "DllUnregisterServer" : "DllRegisterServer", module.c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s %s in %s\n", unregister ? "unregistered" : "registered", module.c_str(),
              com::ClassesRootPath().c_str());
  return 0;
}

}  // namespace kaldoven::tools
