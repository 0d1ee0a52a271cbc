// Registration on our COM layer: the entries go to the class registry file.
#include "module_registration.h"

#include "platform/com/registry.h"
#include "platform/com/runtime.h"

namespace kaldoven::tools {

const char kRegistryHelp[] =
    "the class registry: $SORVANI_CLASSES_ROOT, else $XDG_CONFIG_HOME/sorvani/classes.reg, else\n"
    "~/.config/sorvani/classes.reg";

int32_t CallModuleRegistration(const std::filesystem::path& module, bool unregister) {
  return com::CallModuleRegistration(module.string(), unregister);
}

std::u16string RegistryName() {
  return com::ClassesRootPath().u16string();
}

}  // namespace kaldoven::tools
