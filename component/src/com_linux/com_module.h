// The module's own bookkeeping: its object and lock counts, and the type library it carries.
#pragma once

#include "object_counts.h"
#include "platform/com/typelib.h"

namespace kaldoven::com_module {

// The type library this module carries (see com_typelib.cpp).
const com::TypeLibrary& TypeLibraryData() noexcept;

}  // namespace kaldoven::com_module
