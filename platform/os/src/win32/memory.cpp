#include <windows.h>

#include <new>

#include "../memory_map.h"

namespace platform::os::detail {

char* MapBlock(size_t size, size_t& mapped) {
  // Large pages need a privilege users rarely hold: committed ordinary pages, then.
  auto* data = static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (data == nullptr) throw std::bad_alloc();
  mapped = size;
  return data;
}

void UnmapBlock(char* data, size_t) noexcept {
  ::VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace platform::os::detail
