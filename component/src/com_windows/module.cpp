#include "module.h"

namespace kaldoven::com_module {
namespace {

HMODULE handle = nullptr;  // set once, by DllMain, before any other entry point runs

}  // namespace

void SetHandle(HMODULE module) noexcept {
  handle = module;
}

HMODULE Handle() noexcept {
  return handle;
}

}  // namespace kaldoven::com_module
