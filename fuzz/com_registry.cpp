// The class registry file is text another process may have damaged: parsing any bytes either
// refuses them or gives a tree that writes back to text parsing to the same text again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/com/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto tree = com::RegistryTree::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tree) return 0;
  const std::string text = tree->Serialize();
  const auto again = com::RegistryTree::Parse(text);
  if (!again || again->Serialize() != text) std::abort();
  return 0;
}
