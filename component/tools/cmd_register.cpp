// kaldoven register|unregister [MODULE]: calls the module's DllRegisterServer or
// DllUnregisterServer, which write or remove its entries in the class registry.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"

namespace kaldoven::tools {
namespace {

void Help(std::FILE* out, bool unregister) {
  std::fprintf(out,
               "usage: kaldoven %s [MODULE]\n"
               "%s the in-process server MODULE (default: " KALDOVEN_MODULE_FILE
               " in the lib folder beside\n"
               "this command's bin folder) in the class registry:\n"
               "$SORVANI_CLASSES_ROOT, else $XDG_CONFIG_HOME/sorvani/classes.reg, else\n"
               "~/.config/sorvani/classes.reg.\n",
               unregister ? "unregister" : "register", unregister ? "Unregisters" : "Registers");
}

// The module from the folder of this executable: the layout of both the build tree and an
// installation (bin/ and lib/ side by side here).
std::filesystem::path DefaultModule() {
  const auto self = platform::os::ExecutablePath();
  if (self.empty()) return {};
  return (self.parent_path() / KALDOVEN_MODULE_DIR / KALDOVEN_MODULE_FILE).lexically_normal();
}

}  // namespace

int RunRegister(const Arguments& args, bool unregister) {
  const char* name = unregister ? "unregister" : "register";
  if (!args.empty() && IsHelp(args[0])) {
    Help(stdout, unregister);
    return 0;
  }
  if (args.size() > 1) {
    Help(stderr, unregister);
    return 2;
  }
  std::filesystem::path module = args.size() == 1 ? platform::os::PathFromUtf16(args[0]) : DefaultModule();
  if (module.empty()) {
    std::fprintf(stderr, "kaldoven %s: cannot find the module; name it on the command line\n", name);
    return 2;
  }
  // An absolute path, so that the loader does not search its library path for a bare name and
  // the registry records where the module really is.
  std::error_code ec;
  module = std::filesystem::absolute(module, ec).lexically_normal();
  if (ec || !std::filesystem::is_regular_file(module, ec)) {
    std::fprintf(stderr, "kaldoven %s: no such module: %s\n", name, module.string().c_str());
    return 1;
  }
  const com::HRESULT hr = com::CallModuleRegistration(module.string(), unregister);
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "kaldoven %s: %s failed for %s (HRESULT 0x%08X)\n", name,
                 unregister ? "DllUnregisterServer" : "DllRegisterServer", module.string().c_str(),
                 static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s %s in %s\n", unregister ? "unregistered" : "registered", module.string().c_str(),
              com::ClassesRootPath().string().c_str());
  return 0;
}

}  // namespace kaldoven::tools
