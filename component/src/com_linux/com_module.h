// The module's own bookkeeping for DllCanUnloadNow: live objects, factory locks and factory
// references, changed atomically since objects may come and go on several threads at once.
#pragma once

#include <atomic>

#include "platform/com/typelib.h"

namespace kaldoven::com_module {

void ObjectCreated() noexcept;
void ObjectDestroyed() noexcept;
void Lock() noexcept;
void Unlock() noexcept;
bool Idle() noexcept;

// The type library this module carries (see com_typelib.cpp).
const com::TypeLibrary& TypeLibraryData() noexcept;

}  // namespace kaldoven::com_module
