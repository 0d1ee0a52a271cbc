// The platform's part of LargeBuffer: a block taken straight from the system, and its release.
#pragma once

#include <cstddef>

namespace platform::os::detail {

// Blocks this large or larger are mapped; smaller ones come from malloc.
inline constexpr size_t kMappedBlock = size_t{2} << 20;

// At least `size` bytes; sets `mapped` to the length to hand back. Throws std::bad_alloc.
char* MapBlock(size_t size, size_t& mapped);
void UnmapBlock(char* data, size_t mapped) noexcept;

}  // namespace platform::os::detail
