// Any bytes as a container file: either three fields that lie within the input, or message 108.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "container.h"
#include "messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> buffer(data, data + size);
  try {
    const auto c = kaldoven::ParseContainer(buffer.data(), buffer.size());
    if (c.fileName.size() + c.documentBase64.size() + c.signatureBase64.size() > 3 * size) std::abort();
  } catch (const kaldoven::MessageError& e) {
    if (e.id() != kaldoven::kMsgBadContainerFormat) std::abort();
  }
  return 0;
}
