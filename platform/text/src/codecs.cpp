#include "platform/text/codecs.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "codec_tables.h"
#include "platform/text/codec_paths.h"
#include "x86/kernels.h"

namespace platform::text {
namespace {

using detail::kBase64Alphabet;
using detail::kForm;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 255;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
  t['='] = 64;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// Each slot's contribution to the group's three output bytes (little-endian in a word), so a
// group is four loads and three ORs. The masks are exactly the format's own arithmetic.
struct DecodeTables {
  std::array<uint32_t, 256> s1, s2, s3, s4;
};
constexpr DecodeTables MakeDecodeTables() {
  DecodeTables t{};
  for (int c = 0; c < 256; ++c) {
    const uint32_t v = kDecode[c];
    t.s1[c] = (v << 2) & 255;
    t.s2[c] = ((v >> 4) & 3) | (((v & 15) << 4) << 8);
    t.s3[c] = (((v >> 2) & 15) << 8) | (((v & 3) << 6) << 16);
    t.s4[c] = v << 16;  // not masked: a foreign character sets the whole third byte
  }
  return t;
}
constexpr DecodeTables kSlots = MakeDecodeTables();

// Two Base64 characters for every 12-bit value.
struct EncodeTable {
  std::array<uint16_t, 4096> pair;
};
constexpr EncodeTable MakeEncodeTable() {
  EncodeTable t{};
  for (int v = 0; v < 4096; ++v) {
    const auto hi = static_cast<uint8_t>(kBase64Alphabet[v >> 6]);
    const auto lo = static_cast<uint8_t>(kBase64Alphabet[v & 63]);
    t.pair[v] = static_cast<uint16_t>(hi | (lo << 8));  // memory order: hi, lo
  }
  return t;
}
constexpr EncodeTable kPairs = MakeEncodeTable();

inline void Store16(char* out, uint16_t v) {
  out[0] = static_cast<char>(v & 0xFF);  // compilers fuse these into one 16-bit store
  out[1] = static_cast<char>(v >> 8);
}

// The scalar path: the reference every vector path must match byte for byte, and the finish of
// whatever a vector kernel leaves.

size_t EncodeScalar(const uint8_t* data, size_t length, char* out) {
  char* p = out;
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four input bytes loaded at once (the fourth belongs to the next group, so the last group
    // is left to the loop below) and four characters stored at once.
    for (; i + 4 <= length; i += 3) {
      uint32_t x;
      std::memcpy(&x, data + i, 4);
      const uint32_t v = __builtin_bswap32(x) >> 8;
      const uint32_t chars = kPairs.pair[v >> 12] | (uint32_t{kPairs.pair[v & 4095]} << 16);
      std::memcpy(p, &chars, 4);
      p += 4;
    }
  }
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    Store16(p, kPairs.pair[v >> 12]);
    Store16(p + 2, kPairs.pair[v & 4095]);
    p += 4;
  }
  const size_t rest = length - i;
  if (rest != 0) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = rest == 2 ? data[i + 1] : 0;
    p[0] = kBase64Alphabet[b0 >> 2];
    p[1] = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    p[2] = rest == 2 ? kBase64Alphabet[(b1 & 15) << 2] : '=';
    p[3] = '=';
    p += 4;
  }
  return static_cast<size_t>(p - out);
}

// Decodes `groups` whole groups of four; returns the end of the output. Stores one byte of slack
// past it.
uint8_t* DecodeGroupsScalar(const uint8_t* in, size_t groups, uint8_t* p) {
  for (size_t g = 0; g < groups; ++g, in += 4) {
    const uint32_t word = kSlots.s1[in[0]] | kSlots.s2[in[1]] | kSlots.s3[in[2]] | kSlots.s4[in[3]];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &word, 4);  // the fourth byte is slack, overwritten by the next group
    } else {
      p[0] = static_cast<uint8_t>(word), p[1] = static_cast<uint8_t>(word >> 8),
      p[2] = static_cast<uint8_t>(word >> 16);
    }
    p += 3;
    // A pad trims this group's output; rare, so one predictable branch.
    if ((in[2] == '=') | (in[3] == '=')) p -= (in[2] == '=') + (in[3] == '=');
  }
  return p;
}

size_t FormEncodeScalar(const uint8_t* in, size_t length, char* out) {
  char* p = out;
  // Whole 4-byte entries are stored while room is certain; the tail copies exactly.
  size_t i = 0;
  for (; i + 1 < length; ++i) {
    const uint8_t c = in[i];
    std::memcpy(p, kForm.text[c].data(), 4);
    p += kForm.length[c];
  }
  for (; i < length; ++i) {
    const uint8_t c = in[i];
    std::memcpy(p, kForm.text[c].data(), kForm.length[c]);
    p += kForm.length[c];
  }
  return static_cast<size_t>(p - out);
}

size_t FormSizeScalar(const uint8_t* in, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) n += kForm.length[in[i]];
  return n;
}

#if defined(__x86_64__)
constexpr bool kX86 = true;
#else
constexpr bool kX86 = false;
#endif

CodecPath Detect() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("avx2")) {
    return CodecPath::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return CodecPath::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return CodecPath::kSsse3;
#endif
  return CodecPath::kScalar;
}

// The paths whose Base64 and form-size kernels are the AVX2 ones.
constexpr bool Uses32Bytes(CodecPath path) {
  return path == CodecPath::kAvx2 || path == CodecPath::kAvx512;
}

// A vector path's kernel for clean Base64 runs, and its block length; null for the scalar path.
using DecodeKernel = size_t (*)(const char*, size_t, uint8_t*);
DecodeKernel CleanRunKernel(CodecPath path, size_t& block) {
#if defined(__x86_64__)
  if (Uses32Bytes(path)) return block = 32, &x86::Base64DecodeCleanAvx2;
  if (path == CodecPath::kSsse3) return block = 16, &x86::Base64DecodeCleanSsse3;
#endif
  (void)path;
  block = 0;
  return nullptr;
}

}  // namespace

bool Runs(CodecPath path) {
  switch (path) {
    case CodecPath::kScalar:
      return true;
    case CodecPath::kSsse3:
      return kX86 && FastestPath() != CodecPath::kScalar;
    case CodecPath::kAvx2:
      return kX86 && (FastestPath() == CodecPath::kAvx2 || FastestPath() == CodecPath::kAvx512);
    case CodecPath::kAvx512:
      return kX86 && FastestPath() == CodecPath::kAvx512;
  }
  return false;
}

CodecPath FastestPath() {
  static const CodecPath path = Detect();
  return path;
}

size_t Base64EncodeTo(CodecPath path, const uint8_t* data, size_t length, char* out) {
  size_t done = 0;
#if defined(__x86_64__)
  if (Uses32Bytes(path)) done = x86::Base64EncodeAvx2(data, length, out);
  if (path == CodecPath::kSsse3) done = x86::Base64EncodeSsse3(data, length, out);
#endif
  (void)path;
  return done / 3 * 4 + EncodeScalar(data + done, length - done, out + done / 3 * 4);
}

size_t Base64DecodeTo(CodecPath path, const char* text, size_t length, uint8_t* out) {
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = in + length / 4 * 4;
  uint8_t* p = out;
  size_t block = 0;
  if (const DecodeKernel clean = CleanRunKernel(path, block)) {
    // Clean runs of the alphabet go through the kernel; a block holding anything else (a pad,
    // a line break, any foreign byte) takes the slot rules group by group, then the kernel
    // goes on.
    while (static_cast<size_t>(end - in) >= block) {
      const size_t n = clean(reinterpret_cast<const char*>(in), static_cast<size_t>(end - in), p);
      in += n;
      p += n / 4 * 3;
      if (static_cast<size_t>(end - in) < block) break;
      p = DecodeGroupsScalar(in, block / 4, p);
      in += block;
    }
  }
  p = DecodeGroupsScalar(in, static_cast<size_t>(end - in) / 4, p);
  return static_cast<size_t>(p - out);
}

size_t FormUrlEncodeTo(CodecPath path, const char* text, size_t length, char* out) {
  size_t done = 0;
  size_t written = 0;
#if defined(__x86_64__)
  if (path == CodecPath::kAvx512) done = x86::FormUrlEncodeAvx512(text, length, out, written);
  if (path == CodecPath::kAvx2) done = x86::FormUrlEncodeAvx2(text, length, out, written);
  if (path == CodecPath::kSsse3) done = x86::FormUrlEncodeSsse3(text, length, out, written);
#endif
  (void)path;
  return written +
         FormEncodeScalar(reinterpret_cast<const uint8_t*>(text) + done, length - done, out + written);
}

size_t FormUrlEncodedSize(CodecPath path, std::string_view text) {
  size_t done = 0;
  size_t size = 0;
#if defined(__x86_64__)
  if (Uses32Bytes(path)) {
    done = text.size() / 32 * 32;
    size = x86::FormUrlEncodedSizeAvx2(text.data(), done);
  } else if (path == CodecPath::kSsse3) {
    done = text.size() / 16 * 16;
    size = x86::FormUrlEncodedSizeSse2(text.data(), done);
  }
#endif
  (void)path;
  return size + FormSizeScalar(reinterpret_cast<const uint8_t*>(text.data()) + done, text.size() - done);
}

size_t Base64EncodeTo(const uint8_t* data, size_t length, char* out) {
  return Base64EncodeTo(FastestPath(), data, length, out);
}

std::string Base64Encode(const uint8_t* data, size_t length) {
  std::string out(Base64EncodedSize(length), '\0');
  Base64EncodeTo(data, length, out.data());
  return out;
}

size_t Base64DecodeTo(const char* text, size_t length, uint8_t* out) {
  return Base64DecodeTo(FastestPath(), text, length, out);
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  const auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<uint8_t> out(Base64DecodeCapacity(text.size()));
  out.resize(Base64DecodeTo(text.data(), text.size(), out.data()));
  return out;
}

size_t FormUrlEncodeTo(const char* text, size_t length, char* out) {
  return FormUrlEncodeTo(FastestPath(), text, length, out);
}

std::string FormUrlEncode(std::string_view text) {
  auto buffer = std::make_unique_for_overwrite<char[]>(text.size() * 3 + 1);
  const size_t n = FormUrlEncodeTo(text.data(), text.size(), buffer.get());
  return std::string(buffer.get(), n);
}

size_t FormUrlEncodedSize(std::string_view text) {
  return FormUrlEncodedSize(FastestPath(), text);
}

}  // namespace platform::text
