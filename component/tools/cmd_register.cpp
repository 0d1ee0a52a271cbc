// kaldoven register|unregister [MODULE]: calls the module's DllRegisterServer or
// DllUnregisterServer, which write or remove its entries in the platform's class registry.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "commands.h"
#include "module_registration.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/process.h"

namespace kaldoven::tools {
namespace {

void Help(std::FILE* out, bool unregister) {
  std::fprintf(out,
               "usage: kaldoven %s [MODULE]\n"
               "%s the in-process server MODULE (default: " KALDOVEN_MODULE_FILE " in " KALDOVEN_MODULE_DIR
               "\n"
               "from this command's folder) in %s.\n",
               unregister ? "unregister" : "register", unregister ? "Unregisters" : "Registers",
               kRegistryHelp);
}

// The module from the folder of this executable: the layout of both the build tree and an
// installation (bin/ and lib/ side by side on Linux, the same folder on Windows).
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
  std::filesystem::path module;
  if (args.size() == 1) {
    const auto named = platform::os::PathFromUtf16(args[0]);
    if (!named) {
      std::fprintf(stderr, "kaldoven %s: not a usable file name\n", name);
      return 1;
    }
    module = *named;
  } else {
    module = DefaultModule();
  }
  if (module.empty()) {
    std::fprintf(stderr, "kaldoven %s: cannot find the module; name it on the command line\n", name);
    return 2;
  }
  // An absolute path, so that the loader does not search its library path for a bare name and
  // the registry records where the module really is.
  std::error_code ec;
  module = std::filesystem::absolute(module, ec).lexically_normal();
  const std::u16string shown = module.u16string();
  const std::u16string prefix = std::u16string(u"kaldoven ") + (unregister ? u"unregister: " : u"register: ");
  if (ec || !std::filesystem::is_regular_file(module, ec)) {
    platform::os::PrintLine(stderr, prefix + u"no such module: " + shown);
    return 1;
  }
  const int32_t hr = CallModuleRegistration(module, unregister);
  if (hr < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    platform::os::PrintLine(stderr, prefix + (unregister ? u"DllUnregisterServer" : u"DllRegisterServer") +
                                        u" failed for " + shown + u" (HRESULT " +
                                        std::u16string(code, code + std::strlen(code)) + u")");
    return 1;
  }
  platform::os::PrintLine(
      stdout, (unregister ? u"unregistered " : u"registered ") + shown + u" in " + RegistryName());
  return 0;
}

}  // namespace kaldoven::tools
