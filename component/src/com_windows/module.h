// The module's handle, for its file name and its resources.
#pragma once

#include <windows.h>

namespace kaldoven::com_module {

void SetHandle(HMODULE module) noexcept;
HMODULE Handle() noexcept;

}  // namespace kaldoven::com_module
