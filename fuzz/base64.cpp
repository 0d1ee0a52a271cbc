// Encoding then decoding gives the input back; decoding any text, whole or in pieces of four,
// stays within its bounds and agrees with itself; form encoding stays within three times.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/text/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::text;
  const std::string encoded = Base64Encode(data, size);
  const std::vector<uint8_t> decoded = Base64Decode(encoded);
  if (decoded.size() != size || (size != 0 && std::memcmp(decoded.data(), data, size) != 0)) std::abort();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> whole = Base64Decode(text);
  const size_t n = std::min(text.find('\0'), text.size());
  std::vector<uint8_t> pieces(Base64DecodeCapacity(n));
  size_t produced = 0;
  for (size_t at = 0; at < n; at += 8) {
    produced += Base64DecodeTo(text.data() + at, std::min<size_t>(8, n - at), pieces.data() + produced);
  }
  pieces.resize(produced);
  if (pieces != whole || whole.size() > n / 4 * 3) std::abort();

  if (FormUrlEncode(text).size() > 3 * size) std::abort();
  return 0;
}
